// The page: the show's wasm (machine.js) with a picture, sound and keys.
//   index.html                     click or press a key to start, with sound
//   index.html#t=SECONDS           the same, from that moment (caught up silently first)
//   index.html?test&frames=N,M,... the test mode: the virtual clock, silent, no gesture; the
//                                  listed frames are kept as the canvas showed them, and the run
//                                  stops at the last
//   index.html?noplayer            without the resident player (as --no-player)
// What the page does is kept in window.demo for the tests.
import { ShowMachine } from './machine.js';
import { pcKeyFor } from './keys.js';

const params = new URLSearchParams(location.search);
const testMode = params.has('test');
const captureList = (params.get('frames') ?? '').split(',').filter((s) => s !== '').map(Number);
const withPlayer = !params.has('noplayer');
const startMatch = /(?:^#|&)t=([0-9]+(?:\.[0-9]+)?)/.exec(location.hash);
const startSeconds = startMatch ? Number(startMatch[1]) : 0;

const screen = document.getElementById('screen');
// Opaque: nothing shows through, so the compositor need not blend it.
const screenContext = screen.getContext('2d', { alpha: false, desynchronized: true });
const source = document.createElement('canvas');  // the machine's own pixels
const sourceContext = source.getContext('2d', { willReadFrequently: testMode });
let sourceStale = false;  // the canvas lags the machine's newest frame (fillSource brings it up)
const status = document.getElementById('status');

const demo = window.demo = {
  state: 'loading', exitCode: null, consoleText: '', framesDrawn: 0, wakeUps: 0, frameNumber: -1,
  captures: {}, realTimeFrame: null, lastFrameTaken: -1, pictureSize: null, progressLines: 0,
  audio: { state: 'none', received: 0, played: 0, late: 0 }, errors: [],
};

let machine = null;
let booted = false;
let audio = null;        // { context, node, leadMs } while sound plays
let drawPending = false;
let statusTimer = null;

function say(text, { fade = false } = {}) {
  status.textContent = text;
  status.classList.remove('faded');
  clearTimeout(statusTimer);
  if (fade) statusTimer = setTimeout(() => status.classList.add('faded'), 4000);
}

// --- The picture.
// The canvas covers the page at its device pixels: the wasm scales mode 13h into it as the
// window does (whole-number blocks, filtered to the exact 4:3 size, only the rows that changed)
// and the page's compositor only copies it. Text mode takes the same two steps here.
const enlarged = document.createElement('canvas');
const enlargedContext = enlarged.getContext('2d', { alpha: false });
let placed = '';
function layout() {
  const ratio = window.devicePixelRatio || 1;
  const areaWidth = Math.floor(innerWidth * ratio), areaHeight = Math.floor(innerHeight * ratio);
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

// --- Sound: an AudioWorklet at 48 kHz fed with each tick as it is rendered.
async function openSound() {
  try {
    const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('sound.js');
    const node = new AudioWorkletNode(context, 'show-sound', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    node.port.onmessage = ({ data }) => Object.assign(demo.audio, data);
    await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 1000))]);
    if (context.state !== 'running') throw new Error(`the audio context stays ${context.state}`);
    demo.audio.state = context.state;
    context.onstatechange = () => { demo.audio.state = context.state; };
    // Rendered this far ahead of its time: the device's latency and some slack for the trip.
    const leadMs = ((context.outputLatency || context.baseLatency || 0.02) * 1000) + 60;
    return { context, node, leadMs };
  } catch (error) {
    say(`No sound (${error.message}): the show runs silent.`, { fade: true });
    demo.audio.state = 'silent';
    return null;
  }
}

// The page's clock: the audio context's (the sample being heard now) while sound plays.
function clockMs() {
  if (!audio) return performance.now();
  const stamp = audio.context.getOutputTimestamp();
  if (stamp.performanceTime > 0) return stamp.contextTime * 1000 + (performance.now() - stamp.performanceTime);
  return audio.context.currentTime * 1000;
}

// Each chunk goes to the worklet as it came, 16-bit stereo; the worklet turns it into floats as
// it plays it.
function playSound(samples, heardAtMs) {
  if (!audio) return;
  const start = Math.round(heardAtMs / 1000 * audio.context.sampleRate);
  audio.node.port.postMessage({ start, samples }, [samples.buffer]);
}

// --- The run.
async function fetchShow() {
  const names = await (await fetch('files.json')).json();
  const files = {};
  await Promise.all(names.map(async (name) => {
    files[`show/${name}`] = new Uint8Array(await (await fetch(`show/${name}`)).arrayBuffer());
  }));
  return files;
}

let catchingUp = false;
function hostFor() {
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
      if (!catchingUp) return;
      catchingUp = false;
      demo.state = 'running';
      draw();
      demo.realTimeFrame = { number: demo.frameNumber, seconds, ...canvasBytes() };
      if (startSeconds > 0) say(`From ${startSeconds.toFixed(1)} s`, { fade: true });
    },
    audio: playSound,
    console(text) { demo.consoleText += text; scheduleDraw(); },
    yielded() {
      ++demo.wakeUps;
      if (!catchingUp) return;
      const now = machine.exports.demo_machine_seconds();
      if (now >= startSeconds) return;
      say(`Catching up to ${startSeconds.toFixed(1)} s: ${now.toFixed(1)} s (${Math.floor(100 * now / startSeconds)} %)`);
      ++demo.progressLines;
    },
    output(fd, text) { (fd === 2 ? console.warn : console.log)(text.trimEnd()); },
  };
}

async function start() {
  if (demo.state !== 'waiting') return;
  demo.state = 'starting';
  if (!testMode) audio = await openSound();
  if (audio || testMode) say('');
  const realTimeFrom = testMode ? -1 : startSeconds;
  const stopAt = testMode && captureList.length ? Math.max(...captureList) : -1;
  catchingUp = testMode || startSeconds > 0;
  const ready = machine.exports.demo_boot(realTimeFrom, stopAt, audio ? audio.leadMs : 0, withPlayer ? 1 : 0) === 0;
  booted = true;
  if (ready) {
    for (const frame of captureList) machine.exports.demo_capture(frame);
    demo.state = catchingUp ? 'catching-up' : 'running';
    const runStart = performance.now();
    demo.exitCode = await machine.run();
    demo.runMs = performance.now() - runStart;
    machine.exports.demo_finish();
  } else {
    demo.exitCode = 1;
  }
  catchingUp = false;
  demo.state = 'ended';
  draw();
  if (!testMode) say(`The show has ended (exit code ${demo.exitCode}). Reload the page to watch it again.`);
}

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
  const seconds = machine && demo.state !== 'waiting' ? machine.exports.demo_machine_seconds() : 0;
  const address = `${location.origin}${location.pathname}${location.search}#t=${seconds.toFixed(1)}`;
  demo.link = address;
  (navigator.clipboard?.writeText(address) ?? Promise.reject(new Error('no clipboard')))
    .then(() => say(`Copied ${address}`, { fade: true }), () => say(address));
}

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
  if (event.ctrlKey || event.metaKey) return;  // the browser's own shortcuts
  event.preventDefault();
  if (demo.state === 'waiting') {
    start();
    return;
  }
  if (demo.state !== 'running' && demo.state !== 'catching-up') return;
  const key = pcKeyFor(event);
  if (!key) return;
  machine.exports.demo_key(key.scanCode, key.ascii);
  machine.wake();
});
document.addEventListener('click', (event) => {
  if (event.target.closest('button')) return;
  if (demo.state === 'waiting') start();
});
document.addEventListener('dblclick', (event) => { if (!event.target.closest('button')) toggleFullscreen(); });
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
document.getElementById('screenshot').addEventListener('click', screenshot);
document.getElementById('link').addEventListener('click', linkToThisMoment);
let pointerTimer = null;
document.addEventListener('pointermove', () => {
  document.body.classList.add('pointer');
  document.body.classList.remove('hide-cursor');
  clearTimeout(pointerTimer);
  pointerTimer = setTimeout(() => document.body.classList.replace('pointer', 'hide-cursor'), 2500);
});
addEventListener('resize', () => { if (booted) draw(); });
addEventListener('error', (event) => demo.errors.push(String(event.message)));
addEventListener('unhandledrejection', (event) => demo.errors.push(String(event.reason)));

async function load() {
  try {
    const [module, files] = await Promise.all([WebAssembly.compileStreaming(fetch('demo.wasm')), fetchShow()]);
    machine = await ShowMachine.create(module, files, hostFor());
  } catch (error) {
    say(`The show cannot load: ${error.message}`);
    throw error;
  }
  draw();
  demo.state = 'waiting';
  if (testMode) start();
  else say(startSeconds > 0 ? `Click or press a key to start at ${startSeconds.toFixed(1)} s (with sound).`
                            : 'Click or press a key to start (with sound).');
}
load();
