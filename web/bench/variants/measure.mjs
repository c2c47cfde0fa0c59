// One-off: the share of a core of each variant of the site (made by make-variants.sh), in
// alternating rounds. node measure.mjs '[["name", "/site/dir", "index.html", clickToStart], ...]'
// A fifth element replaces chromium's switches (default: as below); IGNORE_DEFAULT_ARGS='[...]'
// leaves out some of playwright's own (e.g. '["--force-color-profile=srgb"]').
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import os from 'node:os';
const require = createRequire(path.join(process.env.DEMO_NODE_MODULES ?? '', 'x.js'));
const { chromium } = require('playwright-core');
const { startServer } = await import('../../serve.mjs');
const seconds = Number(process.env.SECS ?? 8);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function cpuSeconds(root) {
  const children = new Map(), times = new Map();
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const s = fs.readFileSync(`/proc/${e}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      times.set(Number(e), (Number(f[11]) + Number(f[12])) / 100);
      const p = Number(f[1]); if (!children.has(p)) children.set(p, []); children.get(p).push(Number(e));
    } catch {}
  }
  let t = 0; const walk = (pid) => { if (pid !== root) t += times.get(pid) ?? 0; for (const c of children.get(pid) ?? []) walk(c); };
  walk(root); return t;
}
async function one(name, site, url, click, args) {
  const server = await startServer(site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wc-'));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', headless: true,
    args: args ?? ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
    ignoreDefaultArgs: JSON.parse(process.env.IGNORE_DEFAULT_ARGS ?? 'null') ?? undefined,
    viewport: { width: 960, height: 720 } });
  const page = ctx.pages()[0] ?? await ctx.newPage();
  await page.goto(base + url);
  if (click === 'click') { await page.mouse.click(480, 360); await page.waitForFunction(() => window.audioState === 'running'); }
  else if (click) { await page.waitForFunction(() => window.demo?.state === 'waiting'); await page.mouse.click(480, 360);
    await page.waitForFunction(() => window.demo.state === 'running'); }
  await sleep(1000);
  const f0 = click === true ? await page.evaluate(() => [window.demo.framesDrawn, window.demo.pauses ?? 0]) : [0, 0];
  const b = cpuSeconds(process.pid), s = performance.now();
  await sleep(seconds * 1000);
  const share = (cpuSeconds(process.pid) - b) / ((performance.now() - s) / 1000);
  const f1 = click === true ? await page.evaluate(() => [window.demo.framesDrawn, window.demo.pauses ?? 0, window.demo.audio.state]) : [0, 0, '-'];
  await ctx.close(); server.close(); fs.rmSync(dir, { recursive: true, force: true });
  const el = (performance.now() - s) / 1000;
  return { share, draws: (f1[0] - f0[0]) / seconds, pauses: (f1[1] - f0[1]) / seconds, audio: f1[2] };
}
const variants = JSON.parse(process.argv[2]);
const rounds = Number(process.env.ROUNDS ?? 2);
const results = {};
for (let r = 0; r < rounds; ++r) for (const [name, site, url, click, args] of variants) {
  const x = await one(name, site, url, click, args); (results[name] ??= []).push(x);
  console.log(`${name.padEnd(14)} ${(100 * x.share).toFixed(1).padStart(5)} %  draws/s ${x.draws.toFixed(0)} pauses/s ${x.pauses.toFixed(0)} ${x.audio}`);
}
console.log('--- mean');
for (const [n, xs] of Object.entries(results)) console.log(`${n.padEnd(14)} ${(100 * xs.reduce((a, x) => a + x.share, 0) / xs.length).toFixed(1)} %`);
