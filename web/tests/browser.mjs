// Debian's chromium (over CDP) or Firefox ESR (over WebDriver BiDi), headless, through
// puppeteer-core, on the site served from localhost; and the native program's headless frames
// and sound to compare the page with. DEMO_BROWSER=chromium|firefox picks the engine.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { startServer } from '../serve.mjs';

const require = createRequire(path.join(process.env.DEMO_NODE_MODULES ?? '', 'x.js'));

export const site = process.env.DEMO_SITE;
export const program = process.env.DEMO_PROGRAM;
export const engine = process.env.DEMO_BROWSER ?? 'chromium';

function onPath(name) {
  for (const folder of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(folder, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`no ${name} on PATH (tools/install-deps.sh web installs it)`);
}

// What each engine is started with: no first-run work, no network of its own, and sound that
// needs a gesture (a click or a key starts it), as a viewer's browser has it.
function launchOptions(viewport) {
  if (engine === 'firefox') {
    return {
      browser: 'firefox', executablePath: onPath('firefox-esr'), headless: true, defaultViewport: viewport,
      extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0,
        'media.autoplay.block-webaudio': true, 'browser.shell.checkDefaultBrowser': false },
    };
  }
  return {
    browser: 'chrome', executablePath: onPath('chromium'), headless: true, defaultViewport: viewport,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  };
}

// { browser, page, base, server, errors, newPage(), close() }; `errors` collects the console's
// errors and the page's uncaught ones, of every page opened through it.
export async function openBrowser({ width = 960, height = 720 } = {}) {
  const puppeteer = require('puppeteer-core');
  const server = await startServer(site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch(launchOptions({ width, height }));
  const errors = [];
  const watch = (page) => {
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    page.on('pageerror', (error) => errors.push(String(error)));
    return page;
  };
  const page = watch((await browser.pages())[0] ?? await browser.newPage());
  return {
    browser, page, base, server, errors,
    async newPage() { return watch(await browser.newPage()); },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Waits until `predicate` (run in the page) is true.
export const waitFor = (page, predicate, timeout = 30_000, ...args) =>
  page.waitForFunction(predicate, { timeout, polling: 50 }, ...args);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native headless runner's frames up to `lastFrame`, into a fresh folder (00000.png...).
export function headlessFrames(lastFrame) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-frames-'));
  execFileSync(program, ['--headless', '--frames', folder, '--wav', path.join(folder, 'sound.wav'),
    '--max-frames', String(lastFrame + 1)], { stdio: 'ignore' });
  return folder;
}

// The page's digest of its sound (web/page/demo.js, soundDigests) over a WAV's samples: FNV-1a
// of each 16-bit sample, the digest after each whole second (48000 stereo frames).
export function wavDigests(file) {
  const data = fs.readFileSync(file);
  let offset = 12;
  while (data.toString('latin1', offset, offset + 4) !== 'data') offset += 8 + data.readUInt32LE(offset + 4);
  const samples = new Int16Array(data.buffer.slice(data.byteOffset + offset + 8, data.byteOffset + offset + 8 + data.readUInt32LE(offset + 4)));
  const digests = [];
  let digest = 0x811C9DC5;
  for (let i = 0; i < samples.length; ++i) {
    digest = Math.imul(digest ^ (samples[i] & 0xFFFF), 0x01000193) >>> 0;
    if ((i + 1) % 96000 === 0) digests.push(digest);
  }
  return digests;
}

// A palette (or RGB) PNG decoded to RGBA bytes, alpha 255.
export function decodePng(file) {
  const data = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0, bitDepth = 0, colourType = 0, palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset), type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      bitDepth = body[8];
      colourType = body[9];
    } else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') idat.push(body);
    offset += 12 + length;
  }
  if (bitDepth !== 8 || (colourType !== 3 && colourType !== 2)) throw new Error(`${file}: unexpected PNG format`);
  const channels = colourType === 3 ? 1 : 3, stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const lines = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? lines[y * stride + x - channels] : 0;
      const up = y > 0 ? lines[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? lines[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      lines[y * stride + x] = (value + predicted) & 0xFF;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const rgb = colourType === 3 ? palette.subarray(lines[i] * 3, lines[i] * 3 + 3) : lines.subarray(i * 3, i * 3 + 3);
    rgba[i * 4] = rgb[0];
    rgba[i * 4 + 1] = rgb[1];
    rgba[i * 4 + 2] = rgb[2];
    rgba[i * 4 + 3] = 255;
  }
  return { width, height, rgba };
}
