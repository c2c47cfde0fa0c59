// The browser's share of the processor while the show plays in real time, against the native
// window's, in the same run: each plays the show from the start for SECONDS (after a second to
// settle) and the processor time of its processes (chromium's all: browser, renderer, audio;
// the window's program) is read from /proc. Goal: the browser within twice the window.
// The window runs under Xvfb with SDL's dummy sound driver (no device here); the page plays its
// sound into headless chromium's.
// The floor: the same browser showing a page that does nothing but change a canvas as large as
// the show's at every animation frame (no wasm, no sound): what headless chromium's software
// compositor (--disable-gpu) costs for any moving picture. The page's share above it is what
// the page itself does.
//   make bench-web
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { openBrowser } from '../tests/browser.mjs';

const seconds = Number(process.env.SECONDS_MEASURED ?? 10);
const ticksPerSecond = 100;  // USER_HZ
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Processor seconds used so far by `root` and everything below it (without `root` itself when
// `withRoot` is false: this node process, the server and playwright, is no part of the browser).
function cpuSeconds(root, withRoot = true) {
  const children = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const walk = (pid) => {
    if (pid !== root || withRoot) total += times.get(pid) ?? 0;
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return total;
}

async function measure(root, withRoot) {
  await sleep(1000);
  const before = cpuSeconds(root, withRoot), start = performance.now();
  await sleep(seconds * 1000);
  return (cpuSeconds(root, withRoot) - before) / ((performance.now() - start) / 1000);
}

async function windowShare() {
  const display = `:${90 + (process.pid % 100)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(1000);
  const demo = spawn(process.env.DEMO_PROGRAM, [], {
    stdio: 'ignore', env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' },
  });
  const share = await measure(demo.pid);
  demo.kill('SIGTERM');
  xvfb.kill('SIGTERM');
  return share;
}

async function browserShare() {
  const browser = await openBrowser();
  await browser.page.goto(`${browser.base}index.html`);
  await browser.page.waitForFunction(() => window.demo.state === 'waiting');
  await browser.page.mouse.click(480, 360);
  await browser.page.waitForFunction(() => window.demo.state === 'running');
  const share = await measure(process.pid, false);
  const { audio } = await browser.page.evaluate(() => window.demo);
  await browser.close();
  if (audio.state !== 'running') console.log(`  (the page's sound: ${audio.state})`);
  return share;
}

const floorPage = `<!DOCTYPE html><body style="margin:0;background:#000">
<canvas width="320" height="200" style="position:absolute;width:100vw;height:100vh;image-rendering:pixelated"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d', { alpha: false });
const image = new ImageData(320, 200);
let frame = 0;
(function change() {
  ++frame;
  for (let i = 0; i < image.data.length; i += 4) { image.data[i] = (i >> 4) + frame; image.data[i + 3] = 255; }
  context.putImageData(image, 0, 0);
  requestAnimationFrame(change);
})();
</script>`;

async function floorShare() {
  const browser = await openBrowser();
  await browser.page.setContent(floorPage);
  const share = await measure(process.pid, false);
  await browser.close();
  return share;
}

const window = await windowShare();
const page = await browserShare();
const floor = await floorShare();
const percent = (share) => `${(100 * share).toFixed(1).padStart(5)} % of a core`;
console.log(`processor share while the show plays in real time, over ${seconds} s:`);
console.log(`  native window:            ${percent(window)}`);
console.log(`  browser page:             ${percent(page)}  ${(page / window).toFixed(2)} x the window (goal: at most 2)`);
console.log(`  browser, a moving canvas: ${percent(floor)}  (the headless software compositor's floor)`);
console.log(`  page above that floor:    ${percent(page - floor)}  ${((page - floor) / window).toFixed(2)} x the window`);
