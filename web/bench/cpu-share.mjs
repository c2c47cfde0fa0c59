// The browser's share of the processor while the show plays in real time, against the native
// window's, in the same run: each side plays the show from the start for SECONDS (after a second
// to settle) and the processor time of its processes is read from /proc, process tree by process
// tree. Goal: the browser within twice the window. Rounds alternate the sides, so that a load
// that comes and goes falls on all of them.
//
// The sides (the window runs with SDL's dummy sound driver: no device here; the page plays its
// sound into chromium's):
//   window          the native window on its own Xvfb: the program, and the program with the X
//                   server (which takes its changed rows and copies them into its screen)
//   page, headless  headless chromium as the tests run it (--disable-gpu, playwright's switches):
//                   all of chromium's processes (browser, renderer, GPU/compositor, audio)
//   page, in a window  chromium in a window on its own Xvfb, as the native window is shown, the
//                   same switches but --headless: chromium, and chromium with the X server
//   page, as a user's  the same window, without playwright's switches and without --disable-gpu,
//                   as a user's browser starts (chromium picks its compositor itself)
// and for each browser side its floor: the same browser showing a page that does nothing but
// change a canvas as large as the show's at every animation frame (no wasm, no sound), what its
// compositor costs for any moving picture.
//   make bench-web                          (ROUNDS=2 SECONDS_MEASURED=10 by default)
//   SIDES=window,page-headless make bench-web
//   START=100 make bench-web                from that moment of the show (--start, #t=)
//   THREADS=1 make bench-web                and where each side's share goes, thread by thread
//   VARIANTS=name=/a/copy/of/the/site,... adds each copy as a side, headless (web/bench/variants/)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { startServer } from '../serve.mjs';
import { site } from '../tests/browser.mjs';

const require = createRequire(path.join(process.env.DEMO_NODE_MODULES ?? '', 'x.js'));
const { chromium } = require('playwright-core');
const { chromiumSwitches } = require(path.join(process.env.DEMO_NODE_MODULES ?? '', 'playwright-core/lib/server/chromium/chromiumSwitches.js'));

const seconds = Number(process.env.SECONDS_MEASURED ?? 10);
const rounds = Number(process.env.ROUNDS ?? 2);
const startSeconds = Number(process.env.START ?? 0);
const ticksPerSecond = 100;  // USER_HZ
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Processor seconds used so far by each tree (its root and everything below it), from one look
// at /proc.
function cpuSeconds(roots) {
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
  const tree = (pid) => (times.get(pid) ?? 0) + (children.get(pid) ?? []).reduce((sum, child) => sum + tree(child), 0);
  return Object.fromEntries(Object.entries(roots).map(([name, pid]) => [name, tree(pid)]));
}

// Processor seconds so far of each thread in the tree below `root`, by the kind of process
// (chromium's --type) and the thread's name.
function threadSeconds(root) {
  const seconds = new Map();
  const walk = (pid) => {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = (/--type=([a-z-]+)/.exec(command)?.[1] ?? path.basename(command.split('\0')[0]))
        + (/--utility-sub-type=([\w.]+)/.exec(command) ? `(${/--utility-sub-type=([\w.]+)/.exec(command)[1]})` : '');
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = `${kind} ${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`;
        seconds.set(key, (seconds.get(key) ?? 0) + (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      }
    } catch { /* gone meanwhile */ }
    for (const child of childPids(pid)) walk(child);
  };
  walk(root);
  return seconds;
}

function childPids(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

let displays = 0;
async function startXvfb(width, height) {
  const display = `:${90 + ((process.pid + displays++) % 100)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(1000);
  return { display, xvfb };
}

async function windowSide() {
  const { display, xvfb } = await startXvfb(1280, 1024);
  const demo = spawn(process.env.DEMO_PROGRAM, startSeconds > 0 ? ['--start', String(startSeconds)] : [], {
    stdio: 'ignore', env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' },
  });
  return {
    trees: { program: demo.pid, xserver: xvfb.pid },
    async stop() { demo.kill('SIGTERM'); xvfb.kill('SIGTERM'); await sleep(300); },
  };
}

// How the tests start chromium (web/tests/browser.mjs), less --headless where it has a window.
const testArgs = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'];
// Playwright's own switches, which a user's browser has not (it keeps --no-sandbox: we run as
// root, which chromium refuses with its sandbox).
const playwrightSwitches = [...chromiumSwitches, '--headless', '--hide-scrollbars', '--mute-audio',
  '--blink-settings=primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,availablePointerTypes=4'];

async function openChromium(mode, folder = site) {
  const server = await startServer(folder, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-chromium-'));
  const before = new Set(childPids(process.pid));
  let x = null;
  const options = { executablePath: '/usr/bin/chromium', headless: mode === 'headless' };
  if (mode === 'headless') {
    options.args = ['--headless', ...testArgs];
    options.viewport = { width: 960, height: 720 };
  } else {
    x = await startXvfb(1280, 1024);
    before.add(x.xvfb.pid);
    options.env = { ...process.env, DISPLAY: x.display };
    options.viewport = null;
    options.args = ['--window-size=960,720', '--window-position=0,0', '--ozone-platform=x11',
      ...(mode === 'window' ? testArgs : ['--no-first-run', '--disable-quic'])];
    if (mode === 'user') options.ignoreDefaultArgs = playwrightSwitches;
  }
  const context = await chromium.launchPersistentContext(userDataDir, options);
  const page = context.pages()[0] ?? await context.newPage();
  if (x) {
    // The page's area 960 x 720, as the native window's, whatever the browser's own bars take.
    const cdp = await context.newCDPSession(page);
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    const [dw, dh] = await page.evaluate(() => [outerWidth - innerWidth, outerHeight - innerHeight]);
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width: 960 + dw, height: 720 + dh } });
    await sleep(300);
  }
  const area = await page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
  const browserPid = childPids(process.pid).find((pid) => !before.has(pid));
  return {
    page, base, area,
    trees: x ? { browser: browserPid, xserver: x.xvfb.pid } : { browser: browserPid },
    async stop() {
      await context.close();
      server.close();
      x?.xvfb.kill('SIGTERM');
      fs.rmSync(userDataDir, { recursive: true, force: true });
      await sleep(300);
    },
  };
}

async function pageSide(mode, folder) {
  const side = await openChromium(mode, folder);
  await side.page.goto(`${side.base}index.html${startSeconds > 0 ? `#t=${startSeconds}` : ''}`);
  await side.page.waitForFunction(() => window.demo.state === 'waiting');
  await side.page.mouse.click(480, 360);
  await side.page.waitForFunction(() => window.demo.state === 'running', null, { timeout: 60_000 });
  const counts = () => side.page.evaluate(() => ({ ...window.demo, captures: undefined }));
  let first;
  return {
    ...side,
    async started() { first = await counts(); },
    async report() {
      const last = await counts();
      const per = (key) => ((last[key] - first[key]) / seconds).toFixed(0);
      const wakeUps = last.wakeUps === undefined ? '' : `, ${per('wakeUps')} wake-ups/s`;
      return `${per('framesDrawn')} draws/s${wakeUps}, sound ${last.audio.state}`;
    },
  };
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

async function floorSide(mode) {
  const side = await openChromium(mode);
  await side.page.setContent(floorPage);
  return side;
}

const allSides = {
  'window': windowSide,
  'page-headless': () => pageSide('headless'),
  'floor-headless': () => floorSide('headless'),
  'page-window': () => pageSide('window'),
  'floor-window': () => floorSide('window'),
  'page-user': () => pageSide('user'),
  'floor-user': () => floorSide('user'),
};
for (const variant of (process.env.VARIANTS ?? '').split(',').filter(Boolean)) {
  const [name, folder] = variant.split('=');
  allSides[name] = () => pageSide('headless', folder);
}
const chosen = (process.env.SIDES ?? Object.keys(allSides).join(',')).split(',');

const results = {};  // side -> tree -> [share of each round]
const record = (side, tree, share) => (((results[side] ??= {})[tree] ??= [])).push(share);
const percent = (share) => `${(100 * share).toFixed(1).padStart(5)} %`;
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

console.log(`processor share while the show plays in real time from ${startSeconds} s, ${rounds} rounds of ${seconds} s, share of one core:`);
for (let round = 1; round <= rounds; ++round) {
  for (const name of chosen) {
    const side = await allSides[name]();
    await sleep(1000);
    await side.started?.();
    const threadsOf = () => new Map(Object.values(side.trees).flatMap((pid) => [...threadSeconds(pid)]));
    const threadsBefore = process.env.THREADS ? threadsOf() : null;
    const before = cpuSeconds(side.trees), start = performance.now();
    await sleep(seconds * 1000);
    const after = cpuSeconds(side.trees), wall = (performance.now() - start) / 1000;
    const threadsAfter = threadsBefore ? threadsOf() : null;
    const note = side.report ? await side.report() : '';
    await side.stop();
    const shares = Object.fromEntries(Object.keys(side.trees).map((tree) => [tree, (after[tree] - before[tree]) / wall]));
    const own = shares.program ?? shares.browser;
    record(name, 'alone', own);
    let line = `  round ${round} ${name.padEnd(15)} ${percent(own)}`;
    if ('xserver' in shares) {
      record(name, 'with X', own + shares.xserver);
      line += `   with its X server ${percent(own + shares.xserver)}`;
    }
    if (side.area) line += `   (area ${side.area.join(' x ')})`;
    console.log(`${line}  ${note}`);
    if (threadsAfter) {
      const shares = [...threadsAfter].map(([key, value]) => [key, (value - (threadsBefore.get(key) ?? 0)) / wall]);
      for (const [key, share] of shares.sort((a, b) => b[1] - a[1]).filter(([, share]) => share >= 0.003))
        console.log(`      ${percent(share)}  ${key}`);
    }
  }
}

console.log('mean of the rounds:');
for (const [name, trees] of Object.entries(results)) {
  console.log(`  ${name.padEnd(15)} ${Object.entries(trees).map(([tree, values]) => `${tree} ${percent(mean(values))}`).join('   ')}`);
}
const m = (side, tree) => (results[side]?.[tree] ? mean(results[side][tree]) : NaN);
const windowAlone = m('window', 'alone'), windowWithX = m('window', 'with X');
const against = (label, share, reference, referenceName) => {
  if (!Number.isFinite(share) || !Number.isFinite(reference)) return;
  console.log(`  ${label.padEnd(44)} ${percent(share)}  ${(share / reference).toFixed(2)} x the ${referenceName} (goal: at most 2)`);
};
console.log('against the window:');
against('page, headless, against the program alone', m('page-headless', 'alone'), windowAlone, 'window');
against('page, headless, above its floor', m('page-headless', 'alone') - m('floor-headless', 'alone'), windowAlone, 'window');
against('page in a window, both with their X server', m('page-window', 'with X'), windowWithX, 'window with X');
against('page in a window, above its floor', m('page-window', 'with X') - m('floor-window', 'with X'), windowWithX, 'window with X');
against('page as a user\'s browser, both with X', m('page-user', 'with X'), windowWithX, 'window with X');
against('page as a user\'s browser, above its floor', m('page-user', 'with X') - m('floor-user', 'with X'), windowWithX, 'window with X');
