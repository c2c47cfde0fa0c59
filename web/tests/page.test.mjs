// The page in Debian's chromium and Firefox ESR, headless (DEMO_BROWSER picks one; make test-web
// runs both, each with a null sink for its sound): the test mode's frames against the native
// headless runner's, a real-time run with its sound, the controls (pause, the time line's seek
// and scenes, volume), a key ending the show, a start at #t=60, a phone's screen, and the
// address and the server's files as a hostile user would give them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openBrowser, headlessFrames, decodePng, wavDigests, waitFor, sleep, engine } from './browser.mjs';

const FrameSeconds = 449 * 800 / 25.175e6;
// The opening, a title, a pulse of the boxes, a picture change whose palette changed while the
// frame was scanned (two palettes in bands of rows), three pictures, the greeting wave, the last frame.
const ChosenFrames = [40, 200, 1220, 1755, 1900, 2700, 3100, 7400, 8544];

let frames;
let browser;
before(async () => {
  frames = headlessFrames(Math.max(...ChosenFrames));
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  fs.rmSync(frames, { recursive: true, force: true });
});

const headlessFrame = (number) => decodePng(path.join(frames, `${String(number).padStart(5, '0')}.png`));
const differingPixels = (a, b) => {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  return count;
};
// What the page shows now is the native run's frame of that number, byte for byte.
const assertShowsItsFrame = (shown, what) => {
  assert.deepEqual([shown.width, shown.height], [320, 200], what);
  assert.ok(Buffer.from(shown.base64, 'base64').equals(headlessFrame(shown.number).rgba), `${what}: frame ${shown.number} differs from the native run's`);
};
// Each test loads the page afresh (a new address that differs only in its #t would not).
const load = async (address, page = browser.page) => {
  await page.goto('about:blank');
  await page.goto(`${browser.base}${address}`);
};
const state = (page = browser.page) => page.evaluate(() => ({ ...window.demo, captures: undefined, shown: undefined }));
const statusText = (page = browser.page) => page.evaluate(() => document.getElementById('status').textContent);
// A click on the picture starts the show with sound; resolves once it plays in real time.
const startByClick = async (page = browser.page, afterFrame = 70) => {
  await waitFor(page, () => window.demo.state === 'waiting');
  await page.mouse.click(480, 300);
  await waitFor(page, (frame) => window.demo.state === 'running' && window.demo.lastFrameTaken > frame, 60_000, afterFrame);
};
// A key that reached the show would end every later scene that waits for one: the pulses pass at
// once and the second picture is opened within a few seconds, where a run without a key opens
// it at 30 s. So none did if, with the run well before 25 s, 8 s on it has not been opened.
const assertNoKeyReachedTheShow = async (page) => {
  assert.ok((await state(page)).lastFrameTaken < 17 * 70, 'early enough to tell');
  await sleep(8000);
  const { opened, state: now } = await state(page);
  assert.equal(now, 'running');
  assert.ok(!opened.includes('show/002.bmp'), `a key reached the show: it opened ${opened.join(', ')}`);
};
const clickControl = async (id, page = browser.page) => {
  await page.mouse.move(300, 400);
  await page.mouse.move(310, 410);  // the controls show on movement
  await page.click(`#${id}`);
};

test('the test mode shows the headless runner\'s frames byte for byte, with no console error', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html?test&frames=${ChosenFrames.join(',')}`);
  await waitFor(page, () => window.demo.state === 'ended', 120_000);
  const captures = await page.evaluate(() => window.demo.captures);
  for (const number of ChosenFrames) {
    const expected = headlessFrame(number);
    const shown = captures[number];
    assert.ok(shown, `frame ${number} was not shown`);
    assert.deepEqual([shown.width, shown.height], [320, 200], `frame ${number}`);
    const bytes = Buffer.from(shown.base64, 'base64');
    assert.equal(differingPixels(bytes, expected.rgba), 0, `frame ${number}: pixels differ from the headless runner's`);
    assert.ok(bytes.equals(expected.rgba), `frame ${number}`);
  }
  assert.equal((await state()).exitCode, 0);
  assert.deepEqual(errors, []);
});

test(`${engine}: a click starts a real-time run at 70 frames a second, with the player's sound in the worklet`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await startByClick();
  const sample = () => page.evaluate(() => ({ frame: window.demo.lastFrameTaken, at: performance.now(), audio: { ...window.demo.audio } }));
  const first = await sample();
  await sleep(5000);
  const second = await sample();
  const rate = (second.frame - first.frame) / ((second.at - first.at) / 1000);
  assert.ok(Math.abs(rate / (1 / FrameSeconds) - 1) < 0.03, `${rate.toFixed(2)} frames a second`);
  const { audio, framesDrawn } = await state();
  assert.equal(audio.state, 'running');
  assert.ok(audio.received > 48000 * 4, `the worklet received ${audio.received} frames`);
  assert.ok(audio.played > 48000 * 3, `the worklet played ${audio.played} frames of the player's sound`);
  // Each tick's sound reaches the worklet before its heard time, so it plays with its picture
  // (once the device has started: a null sink starts some 0.3 s behind the context's clock).
  const late = second.audio.late - first.audio.late, received = second.audio.received - first.audio.received;
  assert.ok(late < received / 100, `${late} of ${received} frames came too late`);
  assert.ok(framesDrawn > 5 * 50, `${framesDrawn} pictures drawn`);
  assert.deepEqual(errors, []);
});

test(`${engine}: pausing holds picture and sound where they are; resuming gives the frames and samples of a run without the pause`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  // The run without the pause: the frames about the pause's moment, and one well after it.
  const compared = [...Array(40).keys()].map((i) => 200 + i).concat([500]);
  await load('index.html');
  await startByClick(page, 70);
  await page.evaluate((numbers) => numbers.forEach((n) => window.demo.capture(n)), compared);
  await waitFor(page, () => window.demo.captures[500] !== undefined, 30_000);
  const unpaused = await page.evaluate(() => window.demo.captures);
  // The same with a pause of 1.5 s once frame 200 is taken.
  await load('index.html');
  await startByClick(page, 70);
  await page.evaluate(() => window.demo.capture(500));
  await waitFor(page, () => window.demo.lastFrameTaken >= 200, 20_000);
  await clickControl('play');
  assert.equal((await state()).paused, true);
  const atPause = await page.evaluate(() => window.demo.shown());
  assert.ok(unpaused[atPause.number], `frame ${atPause.number} is one of those compared`);
  assert.ok(atPause.base64 === unpaused[atPause.number].base64, `frame ${atPause.number} as shown while paused differs from the run without the pause`);
  const before = await state();
  await sleep(1500);
  const held = await state();
  assert.equal(held.lastFrameTaken, before.lastFrameTaken, 'no frame taken while paused');
  assert.equal(held.audio.posted, before.audio.posted, 'no sound rendered while paused');
  assert.equal(held.audio.held, true, 'the worklet holds');
  // The worklet reports four times a second: a second on, within the pause, it has played nothing.
  await sleep(1000);
  assert.equal((await state()).audio.played, held.audio.played, 'the worklet played during the pause');
  await clickControl('play');
  await waitFor(page, () => window.demo.captures[500] !== undefined && window.demo.audio.digests.length >= 8, 30_000);
  const after = await state();
  assert.ok(await page.evaluate(() => window.demo.captures[500].base64) === unpaused[500].base64, 'frame 500, after the pause, differs from the run without the pause');
  // The sound handed over is the native run's, sample for sample, across the pause.
  assert.deepEqual(after.audio.digests.slice(0, 8), wavDigests(path.join(frames, 'sound.wav')).slice(0, 8));
  assert.ok(after.audio.late - before.audio.late < 48000 * 0.05, `${after.audio.late - before.audio.late} frames came too late across the pause`);
  assert.deepEqual(errors, []);
});

test(`${engine}: the time line holds the run's scenes, and a seek shows the frame that #t= there shows`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await startByClick();
  await waitFor(page, () => window.demo.scenes !== null, 30_000);
  const { scenes, showSeconds } = await state();
  // The whole show's length (its last frame's time) and each picture's moment, from the run.
  assert.ok(Math.abs(showSeconds - 8545 * FrameSeconds) < 1, `the show lasts ${showSeconds} s`);
  const pictures = scenes.filter((scene) => scene.kind === 'picture').map((scene) => scene.name);
  assert.deepEqual(pictures, ['001.bmp', '002.bmp', '003.bmp', '004.bmp', '005.bmp', '006.bmp', '007.bmp', '008.bmp',
    '009.bmp', '010.bmp', '011.bmp', '012.bmp', '011.bmp']);
  const cues = scenes.filter((scene) => scene.kind === 'cue');
  assert.ok(cues.length >= 8, `${cues.length} cues`);
  assert.ok(scenes.every((scene, i) => i === 0 || scene.seconds >= scenes[i - 1].seconds), 'in time order');
  const marks = await page.$$eval('#marks .mark', (all) => all.map((mark) => mark.title));
  assert.deepEqual(marks, scenes.map((scene) => scene.label));
  // Click on the time line at 60 s: the machine catches up there as #t=60 would.
  const box = await page.$eval('#seek', (seek) => { const r = seek.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; });
  await page.mouse.move(box.x + 10, box.y + box.height / 2);
  await page.evaluate(() => window.demo.seekTo(60));
  await waitFor(page, () => window.demo.realTimeFrame !== null && window.demo.state === 'running', 60_000);
  const shown = (await state()).realTimeFrame;
  assert.equal(shown.number, Math.floor(60 / FrameSeconds));
  assertShowsItsFrame(shown, 'after the seek to 60 s');
  // Among the boxes (a moving scene) the seek's frame is the one a load at #t=10 shows; sought
  // from a pause long enough for the audio context to be suspended, it plays on with its sound.
  await clickControl('play');
  await sleep(1500);
  await page.evaluate(() => window.demo.seekTo(10));
  await waitFor(page, () => window.demo.realTimeFrame !== null && window.demo.state === 'running', 60_000);
  const sought = (await state()).realTimeFrame;
  const playing = await state();
  await sleep(2000);
  const later = await state();
  assert.equal(later.paused, false);
  assert.ok(later.audio.played - playing.audio.played > 48000 * 1.5, `${later.audio.played - playing.audio.played} frames played in 2 s after the seek`);
  assert.ok(later.audio.late - playing.audio.late < 48000 * 0.05, `${later.audio.late - playing.audio.late} frames came too late after the seek`);
  await load('index.html#t=10');
  await waitFor(page, () => window.demo.state === 'waiting');
  await page.mouse.click(480, 300);
  await waitFor(page, () => window.demo.realTimeFrame !== null, 60_000);
  const started = (await state()).realTimeFrame;
  assert.equal(sought.number, Math.floor(10 / FrameSeconds));
  assert.equal(started.number, sought.number);
  assert.ok(started.base64 === sought.base64, 'the seek to 10 s shows another frame than #t=10');
  await waitFor(page, () => window.demo.scenes !== null, 30_000);
  // A click on a picture's mark goes to the moment it loads.
  const third = scenes.find((scene) => scene.name === '003.bmp');
  await page.mouse.move(box.x + 20, box.y + box.height / 2);
  await page.evaluate((seconds) => {
    const mark = [...document.querySelectorAll('#marks .mark')].find((m) => m.title.includes('003.bmp'));
    mark.click();
    return seconds;
  }, third.seconds);
  await waitFor(page, () => window.demo.realTimeFrame !== null && window.demo.state === 'running', 60_000);
  assert.equal((await state()).realTimeFrame.number, Math.floor(third.seconds / FrameSeconds));
  assert.deepEqual(errors, []);
});

test(`${engine}: the volume and mute are kept for the next visit`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await startByClick();
  await clickControl('mute');
  await page.$eval('#volume', (volume) => { volume.value = '0.35'; volume.dispatchEvent(new Event('input')); });
  await load('index.html');
  await startByClick();
  const kept = await page.evaluate(() => ({ volume: document.getElementById('volume').value,
    pressed: document.getElementById('mute').getAttribute('aria-pressed') }));
  // Moving the volume above 0 turned the mute off again.
  assert.deepEqual(kept, { volume: '0.35', pressed: 'false' });
  await clickControl('mute');
  await load('index.html');
  await waitFor(page, () => window.demo.state === 'waiting');
  assert.equal(await page.$eval('#mute', (mute) => mute.getAttribute('aria-pressed')), 'true');
  await page.evaluate(() => localStorage.clear());
  assert.deepEqual(errors, []);
});

test(`${engine}: without an audio device the page says so and runs silent`, async () => {
  const { errors } = browser;
  errors.length = 0;
  await browser.page.goto('about:blank');
  const page = await browser.newPage();
  try {
    await page.bringToFront();
    await page.evaluateOnNewDocument(() => {
      window.AudioContext = function NoDevice() { throw new Error('no audio device'); };
    });
    await page.goto(`${browser.base}index.html`);
    await startByClick(page);
    assert.equal((await state(page)).audio.state, 'silent');
    assert.match(await statusText(page), /^No sound \(no audio device\): the show runs silent\.$/);
  } finally {
    await page.close();
  }
  assert.deepEqual(errors, []);
});

test(`${engine}: a key ends the show through every later scene, and the time line plays it again from there`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await waitFor(page, () => window.demo.state === 'waiting');
  await page.keyboard.press('Enter');  // starts it
  await waitFor(page, () => window.demo.state === 'running' && window.demo.lastFrameTaken > 140, 15_000);
  await page.keyboard.press(' ');
  const pressedAt = Date.now();
  // Headless, a key at 5 s, 40 s or 100 s ends the show within 11.4 s of machine time: the two
  // greeting scrolls have no key test.
  await waitFor(page, () => window.demo.state === 'ended', 20_000);
  const seconds = (Date.now() - pressedAt) / 1000;
  assert.ok(seconds < 14, `ended ${seconds.toFixed(1)} s after the key`);
  assert.equal((await state()).exitCode, 0);
  await waitFor(page, () => window.demo.scenes !== null, 30_000);
  await page.evaluate(() => window.demo.seekTo(30));
  await waitFor(page, () => window.demo.state === 'running' && window.demo.realTimeFrame !== null, 60_000);
  assertShowsItsFrame((await state()).realTimeFrame, 'back at 30 s after the end');
  // It plays on from there, no key waiting.
  await sleep(2000);
  const later = await state();
  assert.equal(later.state, 'running');
  assert.ok(later.lastFrameTaken > Math.floor(30 / FrameSeconds) + 100);
  assert.deepEqual(errors, []);
});

test(`${engine}: the Pause key holds the machine until the next key, which goes no further`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await startByClick(page, 140);
  await page.focus('#screen');
  await page.keyboard.press('Pause');
  assert.equal((await state()).paused, true);
  const held = await state();
  await sleep(1000);
  assert.equal((await state()).lastFrameTaken, held.lastFrameTaken);
  await page.keyboard.press('Shift');  // alone it is no key: still paused
  assert.equal((await state()).paused, true);
  await page.keyboard.press('KeyA');
  await waitFor(page, () => !window.demo.paused && window.demo.lastFrameTaken > 300, 10_000);
  await assertNoKeyReachedTheShow(page);
  assert.deepEqual(errors, []);
});

test(`${engine}: the controls take the keys while they have the focus, and the machine gets none of them`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html');
  await startByClick(page, 140);
  await page.focus('#play');
  await page.keyboard.press(' ');  // the focused button's own key
  await waitFor(page, () => window.demo.paused, 5000);
  await page.keyboard.press('Enter');
  await waitFor(page, () => !window.demo.paused, 5000);
  // The volume slider moves with the arrows, kept.
  await page.focus('#volume');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => localStorage.getItem('demo-volume')), '0.9');
  // Escape gives the focus back to the picture, and from there keys are the machine's again.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await assertNoKeyReachedTheShow(page);
  await page.keyboard.press('KeyA');
  await waitFor(page, () => window.demo.opened.includes('show/002.bmp'), 15_000);
  await page.evaluate(() => localStorage.clear());
  assert.deepEqual(errors, []);
});

test(`${engine}: #t=60 catches up and shows the frame that a run from the start shows at 60 s`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html#t=60');
  await waitFor(page, () => window.demo.state === 'waiting');
  await page.mouse.click(480, 300);
  await waitFor(page, () => window.demo.realTimeFrame !== null, 60_000);
  const { realTimeFrame: shown, progressLines } = await state();
  assert.ok(progressLines > 0, 'a progress line while catching up');
  assert.equal(shown.number, Math.floor(60 / FrameSeconds));
  assertShowsItsFrame(shown, '#t=60');
  const link = await page.evaluate(() => { document.getElementById('link').click(); return window.demo.link; });
  assert.match(link, /index\.html#t=6\d\.\d$/);
  assert.deepEqual(errors, []);
});

// The phone sizes, upright and across, in the engine's device emulation: a tap starts the show
// with sound, the picture is in the middle of the screen and the controls are on it.
for (const [width, height] of [[360, 640], [640, 360]]) {
  test(`${engine}: on a ${width} x ${height} touch screen a tap starts the show with sound, the picture centred`, async () => {
    const { errors } = browser;
    errors.length = 0;
    await browser.page.goto('about:blank');  // nothing else plays meanwhile
    const page = await browser.newPage();
    try {
      await page.bringToFront();  // a tab left behind has its timers held back
      await page.setViewport({ width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await page.goto(`${browser.base}index.html`);
      await waitFor(page, () => window.demo.state === 'waiting');
      await page.touchscreen.tap(width / 2, height / 2);
      await waitFor(page, () => window.demo.state === 'running' && window.demo.lastFrameTaken > 70, 20_000);
      assert.equal((await state(page)).audio.state, 'running');
      const placed = await page.evaluate(() => {
        const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
        return { screen: box('screen'), controls: box('controls'), play: box('play'), seek: box('seek'), view: [innerWidth, innerHeight] };
      });
      const [left, top, right, bottom] = placed.screen;
      assert.ok(Math.abs(left - (width - right)) <= 1, `the picture from ${left} to ${right} across ${width}`);
      assert.ok(Math.abs(top - (height - bottom)) <= 1, `the picture from ${top} to ${bottom} down ${height}`);
      assert.ok(Math.abs((right - left) / (bottom - top) - 4 / 3) < 0.02, 'at 4:3');
      for (const name of ['controls', 'play', 'seek']) {
        const [l, t, r, b] = placed[name];
        assert.ok(l >= 0 && t >= 0 && r <= width && b <= height, `${name} within the screen: ${placed[name]}`);
      }
      assert.ok(placed.play[3] - placed.play[1] >= 30, 'a button big enough for a finger');
      await page.touchscreen.tap((placed.play[0] + placed.play[2]) / 2, (placed.play[1] + placed.play[3]) / 2);
      await waitFor(page, () => window.demo.paused, 5000);
    } finally {
      await page.close();
    }
    assert.deepEqual(errors, []);
  });
}

test(`${engine}: without the player the show says so in text mode`, async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await load('index.html?test&noplayer');
  await waitFor(page, () => window.demo.state === 'ended', 20_000);
  const { consoleText, exitCode, pictureSize } = await state();
  assert.match(consoleText, /DEMOVT not detected!/);
  assert.notEqual(exitCode, 0);
  assert.deepEqual(pictureSize, [640, 400], 'the text screen is shown');
  assert.deepEqual(errors, []);
});

// What the server does not have, and addresses the page does not take (docs/bad-input.md, the
// page's table): each said in words on the page, with no uncaught error.
const badInputs = [
  { name: 'a picture the server answers 404 for is missing from the folder', address: 'index.html?test', hidden: ['show/005.bmp'],
    console: /Runtime error 002 at LoadPicture open\.\r\n$/, exitCode: 2 },
  { name: 'a module the server answers 404 for is missing from the folder', address: 'index.html?test', hidden: ['show/music.mod'],
    console: /\/show\/music\.mod: cannot read the module: No such file or directory/, exitCode: 1 },
  { name: 'a missing demo.wasm', address: 'index.html', hidden: ['demo.wasm'], state: 'failed',
    status: /^The show cannot load: demo\.wasm is missing on the server \(404 Not Found\)$/ },
  { name: '#t= with letters after the digits', address: 'index.html#t=5abc', state: 'waiting',
    status: /^#t=5abc is not a time in seconds from 0 to 1000000000: click, tap or press a key to start from the beginning\.$/ },
  { name: '#t= below 0', address: 'index.html#t=-3', state: 'waiting', status: /^#t=-3 is not a time in seconds/ },
  { name: '#t= past the end', address: 'index.html#t=1e3', click: true, state: 'ended',
    status: /^The show ends at 12\d\.\d s, before #t=1e3\.$/ },
  { name: 'frames= not a number', address: 'index.html?test&frames=garbage', state: 'refused',
    status: /^The address is refused: frames= takes frame numbers from 0 to 999999999, not garbage\.$/ },
  { name: 'frames= below 0', address: 'index.html?test&frames=40,-1', state: 'refused', status: /not -1\.$/ },
  { name: 'frames= past any run', address: 'index.html?test&frames=1e20', state: 'refused', status: /not 1e20\.$/ },
];
test(`${engine}: bad input: missing files and refused addresses are said in words`, async () => {
  const { page, errors, server } = browser;
  for (const bad of badInputs) {
    errors.length = 0;
    for (const name of bad.hidden ?? []) server.hidden.add(name);
    try {
      await load(bad.address);
      if (bad.click) {
        await waitFor(page, () => window.demo.state === 'waiting');
        await page.mouse.click(480, 300);
      }
      const until = bad.exitCode !== undefined ? 'ended' : bad.state;
      await waitFor(page, (s) => window.demo.state === s, 60_000, until);
    } finally {
      server.hidden.clear();
    }
    const seen = await state();
    if (bad.console) assert.match(seen.consoleText, bad.console, bad.name);
    if (bad.exitCode !== undefined) assert.equal(seen.exitCode, bad.exitCode, bad.name);
    if (bad.status) assert.match(await statusText(), bad.status, bad.name);
    assert.deepEqual(errors.filter((e) => !/Failed to load resource|404/.test(e)), [], bad.name);
    assert.deepEqual(seen.errors, [], `${bad.name}: uncaught`);
  }
});
