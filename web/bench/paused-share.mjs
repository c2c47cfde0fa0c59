// The page's share of the processor while the show is paused, against the floor of an idle page
// (a black page that does nothing) and against the show playing, in the same run, in each
// engine of the tests: the processor time (user and system) of all the browser's processes over
// SECONDS, from /proc. Goal: paused, near the idle floor.
//   make bench-web-paused                       (SECONDS_MEASURED=10 by default)
//   DEMO_BROWSER=firefox ... node web/bench/paused-share.mjs
import fs from 'node:fs';
import { openBrowser, waitFor, sleep, engine } from '../tests/browser.mjs';

const seconds = Number(process.env.SECONDS_MEASURED ?? 10);
const ticksPerSecond = 100;  // USER_HZ

// Processor seconds used so far by the tree below `root` (itself included).
function treeSeconds(root) {
  const children = new Map(), times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      if (!children.has(Number(fields[1]))) children.set(Number(fields[1]), []);
      children.get(Number(fields[1])).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const tree = (pid) => (times.get(pid) ?? 0) + (children.get(pid) ?? []).reduce((sum, child) => sum + tree(child), 0);
  return tree(root);
}

const browser = await openBrowser();
const { page } = browser;
const root = browser.browser.process().pid;
const measure = async () => {
  await sleep(1000);  // to settle
  const before = treeSeconds(root), at = performance.now();
  await sleep(seconds * 1000);
  return (treeSeconds(root) - before) / ((performance.now() - at) / 1000);
};
const shares = {};
fs.writeFileSync(`${process.env.DEMO_SITE}/idle.html`, '<!DOCTYPE html><html><body style="background:#000;margin:0"></body></html>');
try {
  await page.goto(`${browser.base}idle.html`);
  shares['idle page'] = await measure();
  await page.goto(`${browser.base}index.html`);
  await waitFor(page, () => window.demo.state === 'waiting');
  await page.mouse.click(480, 300);
  await waitFor(page, () => window.demo.state === 'running' && window.demo.scenes !== null, 60_000);
  shares['show playing'] = await measure();
  await page.evaluate(() => document.getElementById('play').click());
  await waitFor(page, () => window.demo.paused);
  shares['show paused'] = await measure();
} finally {
  fs.rmSync(`${process.env.DEMO_SITE}/idle.html`, { force: true });
  await browser.close();
}
for (const [side, share] of Object.entries(shares)) console.log(`${engine.padEnd(9)} ${side.padEnd(13)} ${(100 * share).toFixed(1).padStart(5)} % of a core`);
