// The page: the show's wasm (machine.js) with a picture, sound, keys and a player's controls.
//   index.html                     click, tap or press a key to start, with sound
//   index.html#t=SECONDS           the same, from that moment (caught up silently first; SECONDS
//                                  read as the native --start reads it)
//   index.html?test&frames=N,M,... the test mode: the virtual clock, silent, no gesture; the
//                                  listed frames are kept as the canvas showed them, and the run
//                                  stops at the last
//   index.html?noplayer            without the resident player (as --no-player)
// A seek on the time line starts a fresh instance of the wasm at that moment, exactly as #t=
// there would; pausing holds the machine in the sleep it is in and the worklet where it plays. A second
// instance runs the whole show once, silently, when the page loads: the time line's length and
// its scene marks (each picture's file opened, each marker the music sets) come from that run.
// What the page does is kept in window.demo for the tests.
import { ShowMachine } from './machine.js';
import { pcKeyFor, isPauseKey } from './keys.js';

const params = new URLSearchParams(location.search);
const testMode = params.has('test');
const withPlayer = !params.has('noplayer');
const MaxFrameNumber = 999999999;
const refusals = [];  // what the address asks for that the page does not take, in words
const captureList = [];
for (const text of (params.get('frames') ?? '').split(',').filter((s) => s !== '')) {
  if (/^[0-9]{1,9}$/.test(text)) captureList.push(Number(text));
  else refusals.push(`frames= takes frame numbers from 0 to ${MaxFrameNumber}, not ${text}`);
}
const startMatch = /(?:^#|&)t=([^&]*)/.exec(location.hash);
const startText = startMatch ? decodeURIComponent(startMatch[1]) : null;
let startSeconds = 0;

const $ = (id) => document.getElementById(id);
const screen = $('screen');
// Opaque: nothing shows through, so the compositor need not blend it.
const screenContext = screen.getContext('2d', { alpha: false, desynchronized: true });
const source = document.createElement('canvas');  // the machine's own pixels
const sourceContext = source.getContext('2d', { willReadFrequently: testMode });
let sourceStale = false;  // the canvas lags the machine's newest frame (fillSource brings it up)
const status = $('status');

const demo = window.demo = {
  state: 'loading', exitCode: null, consoleText: '', framesDrawn: 0, wakeUps: 0, frameNumber: -1,
  captures: {}, realTimeFrame: null, lastFrameTaken: -1, pictureSize: null, progressLines: 0, paused: false,
  audio: { state: 'none', received: 0, played: 0, late: 0, posted: 0, digests: [] }, errors: [],
  scenes: null, showSeconds: null, runs: 0, status: '', opened: [],
};

let wasmModule = null;
let showFiles = null;
let machine = null;      // the current run's instance
let booted = false;
let audio = null;        // { context, node, gain, shiftFrames, ... } while sound plays
let drawPending = false;
let statusTimer = null;

function say(text, { fade = false } = {}) {
  status.textContent = demo.status = text;
  status.classList.remove('faded');
  clearTimeout(statusTimer);
  if (fade) statusTimer = setTimeout(() => status.classList.add('faded'), 4000);
}

const clock = (seconds) => {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
};

// --- The picture.
// The canvas covers the page at its device pixels: the wasm scales mode 13h into it as the
// window does (whole-number blocks, filtered to the exact 4:3 size, only the rows that changed)
// and the page's compositor only copies it. Text mode takes the same two steps here.
const enlarged = document.createElement('canvas');
const enlargedContext = enlarged.getContext('2d', { alpha: false });
let placed = '';
function layout() {
  const ratio = window.devicePixelRatio || 1;
  // The page's own box, not innerWidth and innerHeight: on a phone those are the visual
  // viewport's, which can be larger than the page laid out for it.
  const area = document.documentElement.getBoundingClientRect();
  const areaWidth = Math.floor(area.width * ratio), areaHeight = Math.floor(area.height * ratio);
  const placement = [areaWidth, areaHeight, source.width, source.height].join();
  if (placement === placed) return false;
  placed = placement;
  machine.exports.demo_screen_size(areaWidth, areaHeight);
  const width = machine.exports.demo_screen_width(), height = machine.exports.demo_screen_height();
  screen.width = width;
  screen.height = height;
  Object.assign(screen.style, {
    width: `${width / ratio}px`, height: `${height / ratio}px`,
    left: `${machine.exports.demo_screen_x() / ratio}px`, top: `${machine.exports.demo_screen_y() / ratio}px`,
  });
  enlarged.width = source.width * Math.max(1, Math.ceil(width / source.width));
  enlarged.height = source.height * Math.max(1, Math.ceil(height / source.height));
  enlargedContext.imageSmoothingEnabled = false;
  screenContext.imageSmoothingEnabled = true;
  screenContext.imageSmoothingQuality = 'low';  // bilinear
  return true;
}

function draw({ always = true } = {}) {
  drawPending = false;
  if (!booted) return;
  if (!always && !machine.exports.demo_picture_changed()) return;
  const { width, height, rgba } = machine.picture();
  if (source.width !== width || source.height !== height) {
    source.width = width;
    source.height = height;
  }
  // Mode 13h goes to the screen from the wasm's scaling: the machine's own pixels are put into
  // their canvas only when they are read (a screenshot, the tests).
  sourceStale = width === 320;
  if (!sourceStale) fillSource(rgba);
  demo.frameNumber = machine.exports.demo_frame_number();
  demo.pictureSize = [width, height];
  ++demo.framesDrawn;
  const resized = layout();
  if (width === 320) {
    const pointer = machine.exports.demo_screen();
    const memory = machine.exports.memory.buffer;
    const image = new ImageData(new Uint8ClampedArray(memory, pointer, screen.width * screen.height * 4), screen.width, screen.height);
    if (resized) {
      screenContext.putImageData(image, 0, 0);
      return;
    }
    const bands = new Int32Array(memory, machine.exports.demo_screen_bands(), machine.exports.demo_screen_band_count() * 4);
    for (let i = 0; i < bands.length; i += 4) screenContext.putImageData(image, 0, 0, bands[i + 2], bands[i], bands[i + 3], bands[i + 1]);
  } else {
    enlargedContext.drawImage(source, 0, 0, enlarged.width, enlarged.height);
    screenContext.drawImage(enlarged, 0, 0, screen.width, screen.height);
  }
}

function fillSource(rgba = machine.picture().rgba) {
  sourceContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), source.width, source.height), 0, 0);
  sourceStale = false;
}

function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => draw({ always: false }));
}

// What the canvas holds, as base64 of its RGBA bytes (for the tests).
function canvasBytes() {
  if (sourceStale) fillSource();
  const pixels = sourceContext.getImageData(0, 0, source.width, source.height).data;
  let text = '';
  for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
  return { width: source.width, height: source.height, base64: btoa(text) };
}
demo.shown = () => ({ number: demo.frameNumber, ...canvasBytes() });
// For the tests: frame `number` of the current run kept as the canvas shows it, when it is taken.
demo.capture = (number) => machine.exports.demo_capture(number);

// --- Sound: an AudioWorklet at 48 kHz fed with each tick as it is rendered, through a gain
// (the volume and mute, kept for the next visit).
const settings = {
  get volume() { const v = Number(localStorage.getItem('demo-volume') ?? 1); return v >= 0 && v <= 1 ? v : 1; },
  set volume(v) { localStorage.setItem('demo-volume', String(v)); },
  get muted() { return localStorage.getItem('demo-muted') === '1'; },
  set muted(m) { localStorage.setItem('demo-muted', m ? '1' : '0'); },
};
function applyVolume() {
  if (audio) audio.gain.gain.value = settings.muted ? 0 : settings.volume;
  $('volume').value = String(settings.volume);
  $('mute').setAttribute('aria-pressed', String(settings.muted));
  $('mute').title = settings.muted ? 'Sound off: click for sound' : 'Mute';
  document.body.classList.toggle('muted', settings.muted);
}

// The player renders each tick this far ahead of its time: the device's latency and some slack
// for the trip. The same for every run in real time, with sound or without, on every device: the lead moves the music's first tick
// by as much in machine time (demovt/ResidentPlayer.h), so a lead taken from the device would
// make a run's frames differ with it, and a seek's from #t='s.
const RenderLeadMs = 150;

async function openSound() {
  try {
    const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('sound.js');
    const node = new AudioWorkletNode(context, 'show-sound', { numberOfInputs: 0, outputChannelCount: [2] });
    const gain = new GainNode(context);
    node.connect(gain).connect(context.destination);
    const sound = { context, node, gain, leadMs: RenderLeadMs, shiftFrames: 0, released: null };
    node.port.onmessage = ({ data }) => {
      if (data.released !== undefined) sound.released?.(data.released);
      else Object.assign(demo.audio, data);
    };
    // A browser's first context may take a second or more to reach its device (Firefox's to a
    // sound server); one that has not within a few is taken for none.
    await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 4000))]);
    if (context.state !== 'running') throw new Error(`the audio context stays ${context.state}`);
    demo.audio.state = context.state;
    context.onstatechange = () => { demo.audio.state = context.state; };
    const latencyMs = (context.outputLatency || context.baseLatency || 0.02) * 1000;
    if (latencyMs + 20 > RenderLeadMs) console.warn(`the sound device's latency (${latencyMs.toFixed(0)} ms) leaves little of the render lead`);
    return sound;
  } catch (error) {
    say(`No sound (${error.message}): the show runs silent.`, { fade: true });
    demo.audio.state = 'silent';
    return null;
  }
}

// The page's clock: the audio context's (the sample being heard now) while sound plays, less the
// frames the pauses held the worklet; else the performance clock less the pauses.
let pausedMs = 0, pausedAt = 0;
function clockMs() {
  if (!audio) return performance.now() - pausedMs;
  const held = audio.shiftFrames / audio.context.sampleRate * 1000;
  const stamp = audio.context.getOutputTimestamp();
  // A stamp from before a suspension would place now as if it had not been.
  if (stamp.performanceTime > 0 && performance.now() - stamp.performanceTime < 500)
    return stamp.contextTime * 1000 + (performance.now() - stamp.performanceTime) - held;
  return audio.context.currentTime * 1000 - held;
}

// A digest of the sound handed to the worklet, for the tests: FNV-1a of each 16-bit sample,
// kept after each whole second (tests/browser.mjs makes the same of a WAV).
let digest = 0x811C9DC5;
function noteSound(samples) {
  for (let i = 0; i < samples.length; ++i) {
    digest = Math.imul(digest ^ (samples[i] & 0xFFFF), 0x01000193) >>> 0;
    if ((2 * demo.audio.posted + i + 1) % 96000 === 0) demo.audio.digests.push(digest);
  }
  demo.audio.posted += samples.length / 2;
}

// Each chunk goes to the worklet as it came, 16-bit stereo; the worklet turns it into floats as
// it plays it.
function playSound(samples, heardAtMs) {
  if (!audio) return;
  noteSound(samples);
  const start = Math.round(heardAtMs / 1000 * audio.context.sampleRate) + audio.shiftFrames;
  audio.node.port.postMessage({ start, samples }, [samples.buffer]);
}

// --- The show's files. One the server does not have (a 404, whatever page comes with it) is
// one the folder does not have: the program finds it missing, as natively.
async function fetchShow() {
  const list = await fetch('files.json');
  if (!list.ok) throw new Error(`files.json is missing on the server (${list.status} ${list.statusText})`);
  const names = await list.json();
  const files = {};
  await Promise.all(names.map(async (name) => {
    const response = await fetch(`show/${name}`);
    if (response.ok) files[`show/${name}`] = new Uint8Array(await response.arrayBuffer());
  }));
  return files;
}

async function fetchWasm() {
  const response = await fetch('demo.wasm');
  if (!response.ok) throw new Error(`demo.wasm is missing on the server (${response.status} ${response.statusText})`);
  return WebAssembly.compileStreaming(response);
}

// --- The survey: the whole show once, silently on the virtual clock, for the time line, in a
// worker of its own (survey.js), so that it takes nothing from the run the viewer watches.
function survey() {
  const worker = new Worker('survey.js', { type: 'module' });
  worker.onmessage = ({ data }) => {
    worker.terminate();
    if (!data.scenes) return;
    demo.scenes = data.scenes.map((scene) => ({ ...scene, label: `${clock(scene.seconds)} ${scene.label}` }));
    demo.showSeconds = data.end;
    showTimeLine();
  };
  worker.onerror = (event) => demo.errors.push(`survey: ${event.message}`);
  worker.postMessage({ module: wasmModule, files: showFiles, withPlayer });
}

// --- The run.
let catchingUp = false;
let runNumber = 0;
function hostFor(run) {
  const current = () => run === runNumber;
  return {
    clockMs,
    frameTaken(number, captured) {
      demo.lastFrameTaken = number;
      if (captured) {
        draw();
        demo.captures[number] = canvasBytes();
      }
      // Drawn as it is taken, on time (the machine wakes for it): the compositor shows it at its
      // next refresh, with no animation frame callback of its own. A frame that repeats the last
      // is not drawn again (the page then has nothing to do).
      if (!catchingUp && machine.exports.demo_picture_changed()) draw();
    },
    // The catching up is over: the picture of that moment is drawn.
    realTime(seconds) {
      if (!catchingUp || !current()) return;
      catchingUp = false;
      demo.state = 'running';
      draw();
      demo.realTimeFrame = { number: demo.frameNumber, seconds, ...canvasBytes() };
      if (startSeconds > 0) say(`From ${startSeconds.toFixed(1)} s`, { fade: true });
      showControls();
    },
    audio: playSound,
    opened(name) { if (current()) demo.opened.push(name); },
    console(text) { demo.consoleText += text; scheduleDraw(); },
    yielded() {
      ++demo.wakeUps;
      if (!catchingUp || !current()) return;
      const now = machine.exports.demo_machine_seconds();
      if (now >= startSeconds) return;
      say(`Catching up to ${startSeconds.toFixed(1)} s: ${now.toFixed(1)} s (${Math.floor(100 * now / startSeconds)} %)`);
      ++demo.progressLines;
    },
    output(fd, text) { (fd === 2 ? console.warn : console.log)(text.trimEnd()); },
  };
}

// Starts the show (the first gesture: with sound) at `seconds`, in a fresh instance; a run that
// is going is dropped where it is.
async function play(seconds) {
  const run = ++runNumber;
  ++demo.runs;
  const first = demo.state === 'waiting';
  demo.state = 'starting';
  if (first && !testMode) audio = await openSound();
  if (run !== runNumber) return;
  applyVolume();
  machine?.abandon();
  audio?.node.port.postMessage({ reset: true });
  await dropPause();
  if (run !== runNumber) return;
  digest = 0x811C9DC5;
  Object.assign(demo.audio, { posted: 0, digests: [] });
  startSeconds = seconds;
  demo.realTimeFrame = null;
  demo.exitCode = null;
  demo.consoleText = '';
  demo.opened = [];
  if (audio || testMode) say('');
  const instance = await ShowMachine.create(wasmModule, showFiles, hostFor(run));
  if (run !== runNumber) return;
  machine = instance;
  const realTimeFrom = testMode ? -1 : seconds;
  const stopAt = testMode && captureList.length ? Math.max(...captureList) : -1;
  catchingUp = testMode || seconds > 0;
  placed = '';
  const ready = machine.exports.demo_boot(realTimeFrom, stopAt, testMode ? 0 : RenderLeadMs, withPlayer ? 1 : 0) === 0;
  booted = true;
  let exitCode = 1;
  if (ready) {
    for (const frame of captureList) machine.exports.demo_capture(frame);
    demo.state = catchingUp ? 'catching-up' : 'running';
    const runStart = performance.now();
    exitCode = await machine.run();
    if (run !== runNumber) return;  // sought elsewhere meanwhile
    demo.runMs = performance.now() - runStart;
    machine.exports.demo_finish();
  }
  const endedCatchingUp = catchingUp && !testMode;
  catchingUp = false;
  demo.exitCode = exitCode;
  demo.state = 'ended';
  draw();
  showControls();
  if (testMode) return;
  if (endedCatchingUp && ready) {
    say(`The show ends at ${machine.exports.demo_machine_seconds().toFixed(1)} s, before #t=${startText ?? seconds}.`);
  } else {
    say(`The show has ended (exit code ${exitCode}). Go back on the time line, or reload the page, to watch it again.`);
  }
}

// --- Pausing: the machine holds in its sleep and the worklet stops playing, both where they
// are (after a second the audio context is suspended as well); resuming goes on from there,
// nothing lost or played twice.
let pausedByKey = false;
let suspendTimer = null;
const SuspendAfterMs = 1000, DeviceSettleMs = 300;
function startPause({ byKey = false } = {}) {
  if (demo.paused || demo.state !== 'running') return;
  demo.paused = true;
  pausedByKey = byKey;
  pausedAt = performance.now();
  machine.hold();
  if (audio) {
    audio.node.port.postMessage({ hold: true });
    // A pause that lasts lets the device go too, which leaves the page nearly idle.
    suspendTimer = setTimeout(() => { if (demo.paused) audio.context.suspend(); }, SuspendAfterMs);
  }
  updatePlayButton();
  showControls();
  updateTime();
  say(byKey ? 'Paused (Pause key): any key goes on.' : 'Paused', {});
}
async function endPause() {
  if (!demo.paused) return;
  demo.paused = false;
  pausedByKey = false;
  pausedMs += performance.now() - pausedAt;
  updatePlayButton();
  say('');
  const held = machine;
  clearTimeout(suspendTimer);
  if (audio) {
    if (audio.context.state === 'suspended') {
      // A device started again pulls its first buffers in a burst: the worklet is let go once
      // the context keeps time again, so that the burst is part of the pause.
      await audio.context.resume();
      await new Promise((resolve) => setTimeout(resolve, DeviceSettleMs));
    }
    const shift = await new Promise((resolve) => {
      audio.released = resolve;
      audio.node.port.postMessage({ release: true });
    });
    audio.released = null;
    audio.shiftFrames += shift;
  }
  if (held === machine && !demo.paused) held.resume();
  showControls();
}
// A seek from a pause: the run it held is dropped, and so is what the worklet held for it (the
// clock runs on through the pause: the next run anchors afresh).
async function dropPause() {
  if (!demo.paused) return;
  demo.paused = false;
  pausedByKey = false;
  pausedMs += performance.now() - pausedAt;
  clearTimeout(suspendTimer);
  updatePlayButton();
  if (!audio) return;
  audio.node.port.postMessage({ release: true });  // nothing queued after the reset: nothing moves
  if (audio.context.state === 'suspended') {
    await audio.context.resume();
    await new Promise((resolve) => setTimeout(resolve, DeviceSettleMs));
  }
}
function togglePause() {
  if (demo.state === 'waiting') play(startSeconds);
  else if (demo.state === 'ended') play(0);
  else if (demo.paused) endPause();
  else startPause();
}

// --- The controls: shown on movement, a touch or focus, hidden after a while during play.
const seek = $('seek');
let hideTimer = null, timeTimer = null, dragging = false;
function showControls() {
  document.body.classList.add('controls-shown');
  document.body.classList.remove('hide-cursor');
  clearTimeout(hideTimer);
  if (!timeTimer) timeTimer = setInterval(updateTime, 250);
  updateTime();
  hideTimer = setTimeout(hideControls, 2500);
}
function hideControls() {
  const playing = demo.state === 'running' && !demo.paused;
  if (!playing || dragging || $('controls').contains(document.activeElement) || $('controls').matches(':hover')) {
    hideTimer = setTimeout(hideControls, 2500);
    if (!playing) { clearInterval(timeTimer); timeTimer = null; }
    return;
  }
  document.body.classList.remove('controls-shown');
  document.body.classList.add('hide-cursor');
  clearInterval(timeTimer);
  timeTimer = null;
}
function machineSeconds() {
  if (!booted || demo.state === 'waiting') return startSeconds;
  if (demo.state === 'catching-up' || demo.state === 'starting') return startSeconds;
  return machine.exports.demo_machine_seconds();
}
function updateTime() {
  const now = dragging ? Number(seek.value) : machineSeconds();
  $('time').textContent = demo.showSeconds ? `${clock(now)} / ${clock(demo.showSeconds)}` : clock(now);
  if (!dragging && demo.showSeconds) seek.value = String(Math.min(now, demo.showSeconds));
}
function updatePlayButton() {
  const playing = !demo.paused && demo.state !== 'ended' && demo.state !== 'waiting';
  $('play').classList.toggle('playing', playing);
  $('play').title = playing ? 'Pause (Pause key)' : 'Play';
  $('play').setAttribute('aria-label', playing ? 'Pause' : 'Play');
}
function showTimeLine() {
  seek.max = String(demo.showSeconds);
  seek.disabled = false;
  const marks = $('marks');
  marks.replaceChildren(...demo.scenes.map((scene) => {
    const mark = document.createElement('div');
    mark.className = `mark ${scene.kind}`;
    mark.style.left = `${100 * scene.seconds / demo.showSeconds}%`;
    mark.title = scene.label;
    mark.addEventListener('click', (event) => { event.stopPropagation(); seekTo(scene.seconds); });
    return mark;
  }));
  updateTime();
}
let seekTimer = null;
function seekTo(seconds) {
  clearTimeout(seekTimer);
  const to = Math.max(0, Math.min(seconds, demo.showSeconds ?? seconds));
  seek.value = String(to);
  if (demo.state === 'loading') return;
  play(to);
}
demo.seekTo = seekTo;
seek.addEventListener('input', () => { dragging = true; updateTime(); });
seek.addEventListener('change', () => {
  dragging = false;
  // Arrow keys change it step by step: the seek follows the last of a quick run of them.
  clearTimeout(seekTimer);
  seekTimer = setTimeout(() => seekTo(Number(seek.value)), 200);
});
seek.addEventListener('pointerup', () => { dragging = false; });
seek.addEventListener('keydown', (event) => {
  // Page Up and Page Down: the scene before and after.
  if (!demo.scenes || (event.code !== 'PageUp' && event.code !== 'PageDown')) return;
  event.preventDefault();
  const now = machineSeconds();
  const times = demo.scenes.map((scene) => scene.seconds);
  const target = event.code === 'PageDown' ? times.find((t) => t > now + 0.5) : times.filter((t) => t < now - 2).pop();
  seekTo(target ?? (event.code === 'PageDown' ? demo.showSeconds : 0));
});

$('play').addEventListener('click', togglePause);
$('mute').addEventListener('click', () => { settings.muted = !settings.muted; applyVolume(); });
$('volume').addEventListener('input', () => {
  settings.volume = Number($('volume').value);
  if (settings.muted && settings.volume > 0) settings.muted = false;
  applyVolume();
});

// --- Keys, buttons, full screen.
function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

let screenshots = 0;
function download(canvas, name) {
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}
function screenshot() {
  if (source.width !== 320) {
    say('No picture to save yet (text mode).', { fade: true });
    return;
  }
  if (sourceStale) fillSource();
  const stem = `screenshot-${String(++screenshots).padStart(3, '0')}`;
  download(source, `${stem}-320x200.png`);
  // Each pixel a 5 x 6 block: exactly 4:3, no blur.
  const large = document.createElement('canvas');
  large.width = 1600;
  large.height = 1200;
  const context = large.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(source, 0, 0, 1600, 1200);
  download(large, `${stem}-1600x1200.png`);
  say(`Saved ${stem}-320x200.png and ${stem}-1600x1200.png`, { fade: true });
}

function linkToThisMoment() {
  const seconds = machine && demo.state !== 'waiting' ? machineSeconds() : startSeconds;
  const address = `${location.origin}${location.pathname}${location.search}#t=${seconds.toFixed(1)}`;
  demo.link = address;
  (navigator.clipboard?.writeText(address) ?? Promise.reject(new Error('no clipboard')))
    .then(() => say(`Copied ${address}`, { fade: true }), () => say(address));
}

// Keys go to the machine unless a control has the focus (it takes its own: Space and Enter
// press a button, the arrows move a slider); Escape gives the focus back to the picture.
document.addEventListener('keydown', (event) => {
  if (event.code === 'F11' || (event.code === 'Enter' && event.altKey)) {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (event.code === 'F12') {
    event.preventDefault();
    screenshot();
    return;
  }
  if ($('controls').contains(document.activeElement) && document.activeElement !== document.body) {
    if (event.code === 'Escape') screen.focus();
    // A focused button is pressed by Space and Enter here, alike in every engine (Firefox,
    // driven over WebDriver BiDi, pressed it for neither).
    if (document.activeElement.tagName === 'BUTTON' && (event.key === ' ' || event.key === 'Enter')) {
      event.preventDefault();
      if (!event.repeat) document.activeElement.click();
    }
    showControls();
    return;
  }
  // The browser's own shortcuts stay its own; the machine is told of the key all the same.
  if (!event.ctrlKey && !event.metaKey) event.preventDefault();
  if (demo.state === 'waiting') {
    play(startSeconds);
    return;
  }
  // The Pause key holds the whole machine until the next key, which goes no further (the
  // PC's BIOS did the same).
  if (pausedByKey) {
    if (!isPauseKey(event) && pcKeyFor(event)) endPause();
    return;
  }
  if (isPauseKey(event)) {
    startPause({ byKey: true });
    return;
  }
  if (demo.paused || (demo.state !== 'running' && demo.state !== 'catching-up')) return;
  const key = pcKeyFor(event);
  if (!key) return;
  machine.exports.demo_key(key.scanCode, key.ascii);
  machine.wake();
});
// A click or a tap starts the show; a tap by its touch's end as well, which lets the page play
// sound, when the browser makes no click of it.
const startOnGesture = (event) => {
  if (event.target.closest('#controls')) return;
  screen.focus();
  if (demo.state === 'waiting') play(startSeconds);
};
document.addEventListener('click', startOnGesture);
document.addEventListener('pointerup', (event) => { if (event.pointerType !== 'mouse') startOnGesture(event); });
document.addEventListener('dblclick', (event) => { if (!event.target.closest('#controls')) toggleFullscreen(); });
$('fullscreen').addEventListener('click', toggleFullscreen);
$('screenshot').addEventListener('click', screenshot);
$('link').addEventListener('click', linkToThisMoment);
document.addEventListener('pointermove', showControls);
document.addEventListener('pointerdown', showControls);
$('controls').addEventListener('focusin', showControls);
addEventListener('resize', () => { if (booted) draw(); });
addEventListener('error', (event) => demo.errors.push(String(event.message)));
addEventListener('unhandledrejection', (event) => demo.errors.push(String(event.reason)));

async function load() {
  try {
    [wasmModule, showFiles] = await Promise.all([fetchWasm(), fetchShow()]);
    machine = await ShowMachine.create(wasmModule, showFiles, hostFor(0));
  } catch (error) {
    demo.state = 'failed';
    say(`The show cannot load: ${error.message}`);
    return;
  }
  applyVolume();
  updatePlayButton();
  if (refusals.length) {
    demo.state = 'refused';
    say(`The address is refused: ${refusals.join('; ')}.`);
    return;
  }
  if (startText !== null) {
    const text = new TextEncoder().encode(startText);
    new Uint8Array(machine.exports.memory.buffer, machine.exports.demo_text_buffer(), 256).set(text.subarray(0, 255));
    startSeconds = text.length <= 255 ? machine.exports.demo_parse_start(text.length) : -1;
  }
  draw();
  demo.state = 'waiting';
  if (!testMode) survey();
  if (startSeconds < 0) {
    startSeconds = 0;
    say(`#t=${startText} is not a time in seconds from 0 to 1000000000: click, tap or press a key to start from the beginning.`);
  } else if (testMode) {
    play(0);
  } else {
    say(startSeconds > 0 ? `Click, tap or press a key to start at ${startSeconds.toFixed(1)} s (with sound).`
                         : 'Click, tap or press a key to start (with sound).');
  }
  showControls();
}
load();
