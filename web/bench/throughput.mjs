// The wasm build's headless throughput against the native one, in the same run: the whole show
// on the virtual clock, silent, in turns (native, wasm in node, wasm in headless chromium), each
// ROUNDS times; the medians and their ratios. Goal: the wasm at least half the native speed.
//   make bench-web   (or DEMO_SITE=build/web DEMO_PROGRAM=build/demo node web/bench/throughput.mjs)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ShowMachine } from '../page/machine.js';

const site = process.env.DEMO_SITE, program = process.env.DEMO_PROGRAM;
const rounds = Number(process.env.ROUNDS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeRun() {
  const start = performance.now();
  execFileSync(program, ['--headless'], { stdio: 'ignore' });
  return performance.now() - start;
}

const wasm = new WebAssembly.Module(fs.readFileSync(path.join(site, 'demo.wasm')));
const files = {};
for (const name of JSON.parse(fs.readFileSync(path.join(site, 'files.json')))) {
  files[`show/${name}`] = new Uint8Array(fs.readFileSync(path.join(site, 'show', name)));
}
async function wasmRun() {
  const start = performance.now();
  const machine = await ShowMachine.create(wasm, files, { clockMs: () => performance.now() });
  if (machine.exports.demo_boot(-1, -1, 0, 1) !== 0) throw new Error('the show did not boot');
  const exitCode = await machine.run();
  if (exitCode !== 0) throw new Error(`the show ended with ${exitCode}`);
  return performance.now() - start;
}

let browser = null;
if (process.env.DEMO_NODE_MODULES) {
  const { openBrowser } = await import('../tests/browser.mjs');
  browser = await openBrowser();
}
async function chromiumRun() {
  await browser.page.goto('about:blank');
  await browser.page.goto(`${browser.base}index.html?test`);
  await browser.page.waitForFunction(() => window.demo.state === 'ended', null, { timeout: 300_000 });
  return browser.page.evaluate(() => window.demo.runMs);
}

const times = { native: [], node: [], chromium: [] };
await wasmRun();  // the first run compiles the tiers in
for (let round = 0; round < rounds; ++round) {
  times.native.push(nativeRun());
  times.node.push(await wasmRun());
  if (browser) times.chromium.push(await chromiumRun());
}
await browser?.close();
const native = median(times.native);
console.log(`whole show headless, median of ${rounds}: native ${native.toFixed(0)} ms`);
for (const where of ['node', 'chromium']) {
  if (!times[where].length) continue;
  const ms = median(times[where]);
  console.log(`  wasm in ${where}: ${ms.toFixed(0)} ms, ${(native / ms).toFixed(2)} x the native speed (goal: at least 0.5)`);
}
