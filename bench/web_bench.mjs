// The web front-end's benchmarks, in headless Chromium against the folder's
// own server:
//   - the web folder's size gzipped, without the console font (goal: under 400 KB);
//   - the time from starting to load the page to the first drawn title, beside a
//     canvas page's first drawing in the same run (goal: under 300 ms);
//   - the browser's CPU and wake-ups while the game's options menu waits, beside
//     a blank canvas page's in the same browser in the same run (goal: within
//     0.1 % of one core of the blank page's), and likewise in the speed menu,
//     whose tick blinks, beside a canvas page that blinks a cell as often;
//   - with a maker of recordings given (node web_bench.mjs MAKER): the time from
//     opening a 15-minute game's recording to its first drawn frame (goal: under
//     300 ms), and the browser's CPU while it plays at 1x beside its CPU while
//     the page's own game plays (goal: no more).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser, loadChromium, startServer, webFolder, webFolderProblem } from '../tests/web/browser.mjs';

const fontFile = 'default8x16.psf.gz';
const loads = 7;
const menuSeconds = 10;
const blankPage = '<!doctype html><html><head><meta charset="utf-8"><title>blank</title></head>' +
  '<body style="margin:0;background:#000"><canvas width="640" height="400"></canvas></body></html>';
// The same with the fifteen cells of the speed menu's ticks (rows 9, 14 and
// 19, columns 7 to 67, 8 x 16 pixels each) changing 35 / 8 times a second as
// they blink, each change to a deadline of its own.
const blinkingPage = blankPage.replace('</body>', `<script>
const cells = document.querySelector('canvas').getContext('2d');
const began = performance.now();
let changes = 0;
(function change() {
  cells.fillStyle = ++changes % 2 ? '#fff' : '#000';
  for (const row of [9, 14, 19]) for (let column = 7; column <= 67; column += 15) cells.fillRect(column * 8, row * 16, 8, 16);
  setTimeout(change, began + (changes * 8000) / 35 - performance.now());
})();
</script></body>`);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function folderSize() {
  let bytes = 0;
  for (const name of readdirSync(webFolder)) {
    const path = join(webFolder, name);
    if (name === fontFile || !statSync(path).isFile()) continue;
    bytes += gzipSync(readFileSync(path), { level: 9 }).length;
  }
  return bytes;
}

// The CPU time in seconds and the wake-ups (voluntary context switches: each
// ends a sleep) so far of every thread of the processes below `pid`, leaving
// out those in `except` and their own (this script's children: the browser
// and the server). The scheduler's nanoseconds, not the clock's ticks: an
// idle page's share of a core is well under one tick a second.
function treeUsage(pid, except) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // pid (comm) state ppid ...
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  let seconds = 0;
  let wakeUps = 0;
  const pending = [...(children.get(pid) || [])];
  while (pending.length > 0) {
    const next = pending.pop();
    if (except.includes(next)) continue;
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${next}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        seconds += Number(readFileSync(`/proc/${next}/task/${task}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
        const status = readFileSync(`/proc/${next}/task/${task}/status`, 'utf8');
        wakeUps += Number(/^voluntary_ctxt_switches:\s*(\d+)/m.exec(status)[1]);
      } catch {
        // the thread ended while being read
      }
    }
    pending.push(...(children.get(next) || []));
  }
  return { seconds, wakeUps };
}

// A canvas page that draws one cell at its first animation frame: the floor
// of a first drawn picture in this browser, from the same server.
const drawingPage = blankPage.replace('</body>', `<script>
window.firstFrame = new Promise((drawn) => requestAnimationFrame(() => {
  document.querySelector('canvas').getContext('2d').fillRect(0, 0, 8, 16);
  drawn(performance.now());
}));
</script></body>`);

// The times from starting to load `path` to its first drawn picture, in a
// fresh context each (a first visit), for `loads` loads.
async function timeToFirstDraw(browser, url, path, firstFrame, body) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (body) await page.route(`**/${path}`, (route) => route.fulfill({ contentType: 'text/html', body }));
    await page.goto(`${url}${path}`);
    // performance.now() counts from the start of the navigation. The page's
    // own promise is awaited rather than polled, so that the driver runs no
    // script of its own in the page while it starts.
    times.push(await page.evaluate(firstFrame));
    await context.close();
  }
  return times;
}

const timeToTitle = (browser, url) => timeToFirstDraw(browser, url, 'index.html', () => varmixPage.firstFrame);
const timeToBlankDraw = (browser, url) =>
  timeToFirstDraw(browser, url, 'bench-blank.html', () => window.firstFrame, drawingPage);

// The game's page opened and taken to its options menu.
async function optionsMenu(browser, url) {
  const page = await browser.newPage();
  await page.goto(`${url}index.html`);
  await page.waitForFunction(() => varmixPage.firstDrawAt !== null);
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');
  return page;
}

// The browser goes on with work of its own for some seconds after a page
// loads and takes keys (its session, its caches): both pages are measured
// alike, from as long after the same keys.
const settleMillis = 5000;

async function cpuInOptionsMenu(browser, url, server, speedMenu = false) {
  const page = await optionsMenu(browser, url);
  if (speedMenu) {
    await page.waitForTimeout(1000);
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + (28.5 * box.width) / 80, box.y + (9.5 * box.height) / 25);  // SET NEW GAME SPEED
  }
  await page.waitForTimeout(settleMillis);  // the menu drawn and the audio output suspended
  const usage = await browserUsageOver(server, menuSeconds);
  await page.close();
  return usage;
}

// The floor: a page with one canvas and nothing else, given the same keys.
async function cpuOnBlankPage(browser, server, content = blankPage) {
  const page = await browser.newPage();
  await page.setContent(content);
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');
  await page.waitForTimeout(settleMillis);
  const usage = await browserUsageOver(server, menuSeconds);
  await page.close();
  return usage;
}

const playSeconds = 10;

// The whole browser's share of one core in percent, and its wake-ups a second.
async function browserUsageOver(server, seconds) {
  const before = treeUsage(process.pid, [server.pid]);
  const started = Date.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = treeUsage(process.pid, [server.pid]);
  const elapsed = (Date.now() - started) / 1000;
  return { cpu: (100 * (after.seconds - before.seconds)) / elapsed, wakeUps: (after.wakeUps - before.wakeUps) / elapsed };
}

async function browserCpuOver(server, seconds) {
  return (await browserUsageOver(server, seconds)).cpu;
}

// A 15-minute game's recording opened in the page: when its first frame is
// drawn, and the CPU while it plays at real speed.
async function watching(browser, url, server, recording) {
  const bytes = readFileSync(recording);
  const times = [];
  let cpu = 0;
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route('**/bench/long.varrec', (route) => route.fulfill({ body: bytes }));
    await page.goto(`${url}index.html?replay=bench/long.varrec`);
    times.push(await page.evaluate(() => varmixPage.firstFrame));
    if (i === loads - 1) {
      await page.waitForFunction(() => Module._varmixWatchSeconds() > 3);  // into the game
      cpu = await browserCpuOver(server, playSeconds);
    }
    await context.close();
  }
  return { times, cpu };
}

// The page's own game playing, untouched, for as long.
async function cpuPlaying(browser, url, server) {
  const page = await optionsMenu(browser, url);
  await page.waitForTimeout(1000);
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + (28.5 * box.width) / 80, box.y + (18.5 * box.height) / 25);  // PLAY VARMIX
  await page.waitForTimeout(1000);
  const cpu = await browserCpuOver(server, playSeconds);
  await page.close();
  return cpu;
}

async function watchBench(browser, url, server, maker) {
  const folder = mkdtempSync(join(tmpdir(), 'varmix-web-bench-'));
  try {
    const made = spawnSync(maker, [folder, '0'], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`${maker}: ${made.stderr}`);
    const { times, cpu } = await watching(browser, url, server, join(folder, 'long.varrec'));
    const floor = await timeToBlankDraw(browser, url);
    console.log(`web: open to first frame of a 15-minute recording  median ${median(times).toFixed(0)} ms of ${loads},` +
                ` ${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms; a canvas page's first` +
                ` drawing ${median(floor).toFixed(0)} ms   (goal: under 300 ms)` +
                (median(times) < 300 ? '' : '   GOAL MISSED'));
    const playing = await cpuPlaying(browser, url, server);
    console.log(`web: browser CPU watching at 1x  ${cpu.toFixed(2)} % of one core over ${playSeconds} s;` +
                ` playing ${playing.toFixed(2)} %   (goal: no more than playing)`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function main() {
  const missing = webFolderProblem();
  const { chromium, problem } = await loadChromium();
  if (missing || problem) {
    console.log(`web bench: ${missing || problem}`);
    return 1;
  }
  const size = folderSize();
  console.log(`web: folder gzipped without the font  ${(size / 1024).toFixed(1)} KB   (goal: under 400 KB)`);
  const { server, url } = await startServer();
  const browser = await launchBrowser(chromium);
  try {
    const times = await timeToTitle(browser, url);
    const floor = await timeToBlankDraw(browser, url);
    console.log(`web: page load to first drawn title   median ${median(times).toFixed(0)} ms of ${loads} loads,` +
                ` ${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms; a canvas page's first` +
                ` drawing ${median(floor).toFixed(0)} ms   (goal: under 300 ms)` +
                (median(times) < 300 ? '' : '   GOAL MISSED'));
    // Each twice, in turn, the quieter of the two kept: the browser's own
    // work now and then lands in one window or another.
    const quieter = (a, b) => (a.cpu <= b.cpu ? a : b);
    const beside = async (where, measurePage, measureFloor, floorName) => {
      const pageFirst = await measurePage();
      const floorFirst = await measureFloor();
      const page = quieter(pageFirst, await measurePage());
      const floor = quieter(floorFirst, await measureFloor());
      const met = page.cpu <= floor.cpu + 0.1;
      console.log(`web: browser CPU in the ${where}  ${page.cpu.toFixed(3)} % of one core over ${menuSeconds} s,` +
                  ` ${page.wakeUps.toFixed(1)} wake-ups/s; ${floorName} ${floor.cpu.toFixed(3)} %,` +
                  ` ${floor.wakeUps.toFixed(1)} wake-ups/s   (goal: within 0.1 % of one core of it)` +
                  (met ? '' : '   GOAL MISSED'));
    };
    await beside('options menu', () => cpuInOptionsMenu(browser, url, server), () => cpuOnBlankPage(browser, server),
                 'a blank canvas page');
    await beside('speed menu', () => cpuInOptionsMenu(browser, url, server, true),
                 () => cpuOnBlankPage(browser, server, blinkingPage), 'a canvas page blinking as many cells as often');
    if (process.argv[2]) await watchBench(browser, url, server, process.argv[2]);
  } finally {
    await browser.close();
    server.kill();
  }
  return 0;
}

process.exitCode = await main();
