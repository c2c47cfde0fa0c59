// The page in Debian's chromium, headless: the test mode's frames against the native headless
// runner's, a real-time run with its sound, a key ending the show, and a start at #t=60.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openBrowser, headlessFrames, decodePng } from './browser.mjs';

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
// Each test loads the page afresh (a new address that differs only in its #t would not).
const load = async (address) => {
  await browser.page.goto('about:blank');
  await browser.page.goto(`${browser.base}${address}`);
};
const state = () => browser.page.evaluate(() => ({ ...window.demo, captures: undefined }));

test('the test mode shows the headless runner\'s frames byte for byte, with no console error', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html?test&frames=${ChosenFrames.join(',')}`);
  await page.waitForFunction(() => window.demo.state === 'ended', null, { timeout: 120_000 });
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

test('a click starts a real-time run at 70 frames a second, with the player\'s sound in the worklet', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html`);
  await page.waitForFunction(() => window.demo.state === 'waiting');
  await page.mouse.click(480, 360);
  await page.waitForFunction(() => window.demo.state === 'running' && window.demo.lastFrameTaken > 70, null, { timeout: 10_000 });
  const sample = () => page.evaluate(() => ({ frame: window.demo.lastFrameTaken, at: performance.now() }));
  const first = await sample();
  await page.waitForTimeout(5000);
  const second = await sample();
  const rate = (second.frame - first.frame) / ((second.at - first.at) / 1000);
  assert.ok(Math.abs(rate / (1 / FrameSeconds) - 1) < 0.03, `${rate.toFixed(2)} frames a second`);
  const { audio, framesDrawn } = await state();
  assert.equal(audio.state, 'running');
  assert.ok(audio.received > 48000 * 4, `the worklet received ${audio.received} frames`);
  assert.ok(audio.played > 48000 * 3, `the worklet played ${audio.played} frames of the player's sound`);
  // Each tick's sound reaches the worklet before its heard time, so it plays with its picture.
  assert.ok(audio.late < audio.received / 100, `${audio.late} of ${audio.received} frames came too late`);
  assert.ok(framesDrawn > 5 * 50, `${framesDrawn} pictures drawn`);
  assert.deepEqual(errors, []);
});

test('without an audio device the page says so and runs silent', async () => {
  const { page, errors } = browser;
  errors.length = 0;
  const context = await page.context().newPage();
  try {
    await context.addInitScript(() => {
      window.AudioContext = function NoDevice() { throw new Error('no audio device'); };
    });
    await context.goto(`${browser.base}index.html`);
    await context.waitForFunction(() => window.demo.state === 'waiting');
    await context.mouse.click(480, 360);
    await context.waitForFunction(() => window.demo.state === 'running' && window.demo.lastFrameTaken > 70, null, { timeout: 10_000 });
    const { audio } = await context.evaluate(() => window.demo);
    assert.equal(audio.state, 'silent');
    assert.match(await context.locator('#status').textContent(), /^No sound \(no audio device\): the show runs silent\.$/);
  } finally {
    await context.close();
  }
  assert.deepEqual(errors, []);
});

test('a key ends the show through every later scene', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html`);
  await page.waitForFunction(() => window.demo.state === 'waiting');
  await page.keyboard.press('Enter');  // starts it
  await page.waitForFunction(() => window.demo.state === 'running' && window.demo.lastFrameTaken > 140, null, { timeout: 10_000 });
  await page.keyboard.press('Space');
  const pressedAt = Date.now();
  // Headless, a key at 5 s, 40 s or 100 s ends the show within 11.4 s of machine time: the two
  // greeting scrolls have no key test.
  await page.waitForFunction(() => window.demo.state === 'ended', null, { timeout: 20_000 });
  const seconds = (Date.now() - pressedAt) / 1000;
  assert.ok(seconds < 14, `ended ${seconds.toFixed(1)} s after the key`);
  assert.equal((await state()).exitCode, 0);
  assert.deepEqual(errors, []);
});

test('#t=60 catches up and shows the frame that a run from the start shows at 60 s', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html#t=60`);
  await page.waitForFunction(() => window.demo.state === 'waiting');
  await page.mouse.click(480, 360);
  await page.waitForFunction(() => window.demo.realTimeFrame !== null, null, { timeout: 60_000 });
  const { realTimeFrame: shown, progressLines } = await page.evaluate(() => window.demo);
  assert.ok(progressLines > 0, 'a progress line while catching up');
  const number = Math.floor(60 / FrameSeconds);
  assert.equal(shown.number, number);
  const run = headlessFrame(number);
  assert.ok(Buffer.from(shown.base64, 'base64').equals(run.rgba), `frame ${number} differs from the run from the start`);
  const link = await page.evaluate(() => { document.getElementById('link').click(); return window.demo.link; });
  assert.match(link, /index\.html#t=6\d\.\d$/);
  assert.deepEqual(errors, []);
});

test('without the player the show says so in text mode', async () => {
  const { page, base, errors } = browser;
  errors.length = 0;
  await load(`index.html?test&noplayer`);
  await page.waitForFunction(() => window.demo.state === 'ended', null, { timeout: 20_000 });
  const { consoleText, exitCode } = await state();
  assert.match(consoleText, /DEMOVT not detected!/);
  assert.notEqual(exitCode, 0);
  assert.deepEqual((await state()).pictureSize, [640, 400], 'the text screen is shown');
  assert.deepEqual(errors, []);
});

test('a missing picture ends the show with the runtime error report on the text screen', async () => {
  const { page, errors } = browser;
  errors.length = 0;
  await page.route('**/files.json', async (route) => {
    const names = await (await route.fetch()).json();
    await route.fulfill({ json: names.filter((name) => name !== '003.bmp') });
  });
  try {
    await load('index.html?test');
    await page.waitForFunction(() => window.demo.state === 'ended', null, { timeout: 60_000 });
  } finally {
    await page.unroute('**/files.json');
  }
  const { consoleText, exitCode } = await state();
  assert.match(consoleText, /Runtime error 002 at LoadPicture open\.\r\n$/);
  assert.equal(exitCode, 2);
  assert.deepEqual((await state()).pictureSize, [640, 400], 'the text screen is shown');
  assert.deepEqual(errors, []);
});
