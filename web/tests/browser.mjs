// Debian's chromium, headless, through playwright-core, on the site served from localhost; and
// the native program's headless frames to compare the page with.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { startServer } from '../serve.mjs';

const require = createRequire(path.join(process.env.DEMO_NODE_MODULES ?? '', 'x.js'));
const { chromium } = require('playwright-core');

export const site = process.env.DEMO_SITE;
export const program = process.env.DEMO_PROGRAM;

function chromiumOnPath() {
  for (const folder of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(folder, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (tools/install-deps.sh web installs it)');
}

// { browser, page, base, errors, close() }; `errors` collects console errors and page errors.
export async function openBrowser() {
  const server = await startServer(site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-chromium-'));
  // playwright adds --no-sandbox itself when running as root.
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumOnPath(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
    viewport: { width: Number(process.env.VW ?? 960), height: Number(process.env.VH ?? 720) },
  });
  const page = context.pages()[0] ?? await context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  return {
    context, page, base, errors,
    async close() {
      await context.close();
      server.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The native headless runner's frames up to `lastFrame`, into a fresh folder (00000.png...).
export function headlessFrames(lastFrame) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-frames-'));
  execFileSync(program, ['--headless', '--frames', folder, '--max-frames', String(lastFrame + 1)], { stdio: 'ignore' });
  return folder;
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
