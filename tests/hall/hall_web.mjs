// The hall of fame in headless Chromium, served by the real varmix-hall with
// the game's pages under /play/: the board reads without JavaScript, shows a
// name with markup as text, breaks none of its own Content-Security-Policy,
// and its Watch link opens the game's page on the hall's origin, where the
// page starts under the policy the hall sends for it and plays the game to
// its end.
//
//   node hall_web.mjs VARMIX_HALL HALL_RECORDINGS
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchBrowser, loadChromium, startHall, webFolderProblem } from '../web/browser.mjs';

const skipped = 77;
const failures = [];
function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log(`FAIL: ${what}`);
  }
}

async function main() {
  const [hall, maker] = process.argv.slice(2);
  const ci = process.env.CI === 'true' || process.env.CI === '1';
  const missing = webFolderProblem();
  if (missing) {
    console.log(`FAILED: ${missing}`);
    return 1;
  }
  const { chromium, problem } = await loadChromium();
  if (problem) {
    console.log(`${ci ? 'FAILED' : 'skipped'}: ${problem}`);
    return ci ? 1 : skipped;
  }
  const work = mkdtempSync(join(tmpdir(), 'varmix-hall-web-'));
  const { server, url } = await startHall(hall, join(work, 'hall.sqlite'));
  const browser = await launchBrowser(chromium);
  try {
    execFileSync(maker, [join(work, 'rec'), '1']);
    const name = '<i>Ada</i> & co';
    const answer = await fetch(`${url}api/games?name=${encodeURIComponent(name)}`, {
      method: 'POST', body: readFileSync(join(work, 'rec', 'game-1.varrec')),
      headers: { 'Content-Type': 'application/octet-stream' },
    });
    const entry = await answer.json();
    check(answer.status === 201, `the game is accepted: ${answer.status} ${JSON.stringify(entry)}`);

    // Without JavaScript: the board is all there.
    const plain = await browser.newContext({ javaScriptEnabled: false, viewport: { width: 390, height: 844 } });
    const board = await plain.newPage();
    await board.goto(url);
    const cells = await board.locator('tbody tr td').allTextContents();
    check(cells[0] === '1' && cells[1] === name, `rank and name as text: ${JSON.stringify(cells)}`);
    check(cells[2] === entry.score.toLocaleString('en-US'), `the score grouped: ${cells[2]} for ${entry.score}`);
    check(await board.locator('tbody i').count() === 0, 'the name makes no element');
    const wide = await board.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= 390, `the board fits a phone's width: ${wide} px`);
    await board.selectOption('select[name=minutes]', '2');
    await Promise.all([board.waitForNavigation(), board.click('button[type=submit]')]);
    check(board.url().includes('minutes=2') && await board.locator('text=No games here yet').count() === 1,
      `the minutes filter works without script: ${board.url()}`);
    await plain.close();

    // With JavaScript: nothing on the board or the page breaks the policy,
    // and Watch opens the page, which starts.
    const context = await browser.newContext({ viewport: { width: 1360, height: 960 } });
    const page = await context.newPage();
    const violations = [];
    const errors = [];
    page.on('console', (message) => {
      if (/Content.Security.Policy/i.test(message.text())) violations.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    const response = await page.goto(url);
    check(!/unsafe-inline/.test(response.headers()['content-security-policy'] || 'unsafe-inline'), 'the board policy');
    const watch = page.locator('a', { hasText: 'Watch' });
    const href = await watch.getAttribute('href');
    check(href === `/play/index.html?replay=/api/games/${entry.id}/recording`, `the Watch link: ${href}`);
    const download = await page.locator('a', { hasText: 'Download' }).getAttribute('href');
    const bytes = Buffer.from(await (await fetch(new URL(download, url))).arrayBuffer());
    check(bytes.equals(readFileSync(join(work, 'rec', 'game-1.varrec'))), 'Download gives the recording');
    await Promise.all([page.waitForNavigation(), watch.click()]);
    check(page.url() === new URL(href, url).href, `Watch opened ${page.url()}`);
    const started = await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true,
      null, { timeout: 20000 }).then(() => true, () => false);
    check(started, 'the game\'s page starts under the hall\'s policy');
    // The page plays the game from the board to its end, with the hall's score.
    await page.locator('#watch-bar [data-rate="8"]').click();
    const verdict = page.locator('#replay-verdict');
    await page.waitForFunction(() => !['loading', 'running', undefined].includes(
      document.getElementById('replay-verdict').dataset.verdict), null, { timeout: 60000 }).catch(() => {});
    const [kind, said] = [await verdict.getAttribute('data-verdict'), await verdict.textContent()];
    check(kind === 'whole' && said.endsWith(`; score ${entry.score}.`), `the page watched it to ${kind}: ${said}`);
    check(violations.length === 0, `no policy violations: ${violations.join(' | ')}`);
    check(errors.length === 0, `no page errors: ${errors.join(' | ')}`);
    if (failures.length > 0) return 1;
    console.log('passed');
    return 0;
  } finally {
    await browser.close();
    server.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
}

process.exitCode = await main();
