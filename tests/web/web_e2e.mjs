// The web pages in real browsers: Debian's Chromium, Firefox ESR and
// WebKitGTK, each driven as engines.mjs says, against the folder's own
// server (platform/web/serve.mjs, what `make serve-web` runs). Chosen cells
// of the canvas are checked pixel by pixel against the console font's glyphs
// and the PC palette.
//
//   node web_e2e.mjs [--engine chromium|firefox|webkit] SCENARIO[,SCENARIO...] SHOTS_FOLDER VARSCRIPT [RECORDINGS_MAKER]
//
// The scenarios run one after another in one browser, each from a fresh
// profile where the engine has them and from an origin of its own.
// Recordings downloaded from the pages are checked with the native
// VARSCRIPT --replay; the pages watch recordings RECORDINGS_MAKER makes. The
// hall and queued scenarios run against the hall of fame named by
// VARMIX_HALL (the varmix-hall program).
//
// Exit status 0 passed, 1 failed, 77 skipped (no browser or driver; never under CI).
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';

import { root, startHall, startServer, webFolder, webFolderProblem } from './browser.mjs';
import { engineNames, openEngine } from './engines.mjs';

const testFolder = dirname(fileURLToPath(import.meta.url));
const fontPath = '/usr/share/consolefonts/default8x16.psf.gz';
const skipped = 77;

const palette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

class Failure extends Error {}

// ---- Expected cells.

// Cells of `characters` (code page 437 codes as a string of char codes) from
// (row, column), in colours `fore` on `back`, or in any two colours.
function text(row, column, characters, fore = undefined, back = undefined) {
  return Array.from(characters, (c, i) => ({ row, column: column + i, code: c.charCodeAt(0), fore, back }));
}

// The mouse cursor cell: the cell's character, the three colour bits of its
// foreground and background inverted, brightness dropped.
function cursorOver(row, column, code, fore, back) {
  return [{ row, column, code, fore: ~fore & 7, back: ~back & 7 }];
}

function computerCells() {
  return [
    ...text(2, 26, '\xdb\xdb\xdb', 7, 1), ...text(3, 28, '\xb0', 7, 0), ...text(12, 48, '\xfe \xfe', 0, 7),
    ...text(16, 16, '\xda\xc4', 4, 7), ...text(22, 67, '\xd9', 4, 7), ...text(17, 19, 'PC', 0, 4),
    ...text(21, 18, '\xf0', 0, 7), ...text(18, 55, '\xcd\xcd\xcd\xcd\xed', 4, 0),
  ];
}

function readGlyphs() {
  const bytes = gunzipSync(readFileSync(fontPath));
  if (bytes[0] !== 0x36 || bytes[1] !== 0x04 || bytes[3] !== 16) throw new Failure(`${fontPath} is not an 8 x 16 PSF1 font`);
  const glyphs = Array.from({ length: 256 }, (_, code) => Array.from(bytes.subarray(4 + code * 16, 4 + code * 16 + 16)));
  // The font's own table of the characters each glyph shows (u16 each,
  // 0xFFFF ends a glyph's list, 0xFFFE starts its sequences): how a screen
  // printed as text is read back into glyphs.
  glyphs.codeOf = new Map();
  let at = 4 + 256 * 16;
  for (let code = 0; code < 256 && at + 1 < bytes.length; ++code) {
    let sequences = false;
    for (let u = bytes.readUInt16LE(at); u !== 0xffff && at + 1 < bytes.length; u = bytes.readUInt16LE(at)) {
      at += 2;
      if (u === 0xfffe) sequences = true;
      if (!sequences && !glyphs.codeOf.has(String.fromCodePoint(u))) glyphs.codeOf.set(String.fromCodePoint(u), code);
    }
    at += 2;
  }
  return glyphs;
}

class Session {
  // `tab` is one of engines.mjs's; `name` names the screenshots.
  constructor(tab, url, shots, name, glyphs, varscript) {
    Object.assign(this, { tab, url, shots, name, glyphs, varscript, step: 0 });
  }

  // Playwright's page itself, for the scenarios that run in Chromium alone.
  get page() {
    return this.tab.page;
  }

  async open(file) {
    await this.tab.goto(this.url + file);
  }

  // How many of its 128 pixels differ from the look expected, for each of
  // `cells`, all read from one picture of the canvas.
  async differences(cells) {
    const glyphs = {};
    for (const cell of cells) glyphs[cell.code] = this.glyphs[cell.code];
    return this.tab.evaluate(({ cells, glyphs, palette }) => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
      return cells.map((cell) => {
        let differ = 0;
        // Without colours given, the glyph's pixels must share one colour and
        // the rest another.
        const seen = [null, null];
        for (let y = 0; y < 16; ++y) {
          for (let x = 0; x < 8; ++x) {
            const set = (glyphs[cell.code][y] >> (7 - x)) & 1;
            const at = (((cell.row - 1) * 16 + y) * 640 + (cell.column - 1) * 8 + x) * 4;
            const shown = (pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2];
            if (cell.fore === undefined) {
              if (seen[set] === null) seen[set] = shown;
              if (shown !== seen[set]) ++differ;
            } else if (shown !== palette[set ? cell.fore : cell.back]) {
              ++differ;
            }
          }
        }
        if (seen[0] !== null && seen[0] === seen[1]) differ = 128;
        return differ;
      });
    }, { cells, glyphs, palette });
  }

  // The cells that do not look as expected on the canvas now.
  async wrongCells(cells) {
    const differ = await this.differences(cells);
    return cells.flatMap((cell, i) => (differ[i] > 0 ? [`row ${cell.row} column ${cell.column}: ${differ[i]} of 128 pixels differ`] : []));
  }

  async shows(cells) {
    return (await this.wrongCells(cells)).length === 0;
  }

  // The characters shown in `count` cells from (row, column), each read as
  // the one of `alphabet` whose glyph it shows; '?' for none.
  async read(row, column, count, alphabet) {
    // One picture for the whole field: a score that changes while it is read
    // cell by cell would read as neither the old nor the new.
    const candidates = [];
    for (let i = 0; i < count; ++i) for (const c of alphabet) candidates.push(...text(row, column + i, c));
    const differ = await this.differences(candidates);
    let out = '';
    for (let i = 0; i < count; ++i) {
      const at = [...alphabet].findIndex((c, k) => differ[i * alphabet.length + k] === 0);
      out += at < 0 ? '?' : alphabet[at];
    }
    return out;
  }

  // Waits until the canvas shows `cells`; saves a screenshot either way.
  async expect(what, cells, timeoutMillis = 10000) {
    const deadline = Date.now() + timeoutMillis;
    let wrong = await this.wrongCells(cells);
    while (wrong.length > 0 && Date.now() < deadline) {
      await this.tab.pause(50);
      wrong = await this.wrongCells(cells);
    }
    this.step += 1;
    const shot = join(this.shots, `${this.name}-${String(this.step).padStart(2, '0')}-${what}.png`);
    await this.tab.screenshot(shot);
    if (wrong.length > 0) throw new Failure(`${what}: ${wrong.slice(0, 6).join('; ')} (see ${shot})`);
  }

  async until(what, condition, timeoutMillis = 10000, argument = undefined) {
    const deadline = Date.now() + timeoutMillis;
    for (;;) {
      const value = await this.tab.evaluate(condition, argument);
      if (value) return value;
      if (Date.now() > deadline) throw new Failure(`timed out waiting for ${what}`);
      await this.tab.pause(50);
    }
  }

  // The page's overlay once the program has ended, `as` "ended" or "failed".
  async expectEnded(as, message) {
    await this.until('the end overlay', (as) => varmixPage.endedAs === as && !document.getElementById('ended').hidden, 10000, as);
    const shown = await this.tab.text('#ended .message');
    if (shown !== message) throw new Failure(`the end overlay says ${JSON.stringify(shown)}`);
    await this.expect(`${as}-overlay`, []);
  }

  async cellPoint(row, column) {
    const box = await this.tab.box('#screen');
    return { x: box.x + ((column - 0.5) * box.width) / 80, y: box.y + ((row - 0.5) * box.height) / 25 };
  }

  async click(row, column, button = 'left') {
    const point = await this.cellPoint(row, column);
    await this.tab.click(point.x, point.y, button);
  }

  // ---- Touches, as a phone's touch screen sends them (Chromium's touch
  // emulation): one or more fingers down, moved in steps, lifted.
  async touches(type, points) {
    if (!this.cdp) this.cdp = await this.page.context().newCDPSession(this.page);
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  async tap(point, fingers = 1) {
    const points = Array.from({ length: fingers }, (_, i) => ({ x: point.x + 40 * i, y: point.y }));
    await this.touches('touchStart', points);
    await this.touches('touchEnd', []);
  }

  // The box of `selector` once the page has laid itself out: the same over
  // two animation frames. The page fits the picture on 'fullscreenchange',
  // which the browser fires at the frame after entering or leaving full
  // screen, so the state the driver reads first is not yet the layout.
  async settledBox(selector) {
    return this.until(`${selector} to hold still`, (selector) => new Promise((done) => {
      const box = () => JSON.stringify(document.querySelector(selector).getBoundingClientRect());
      const before = box();
      requestAnimationFrame(() => requestAnimationFrame(() => done(box() === before && JSON.parse(before))));
    }), 10000, selector);
  }

  async tapKey(name) {
    const box = await this.page.locator(`#touch-keys button:text-is("${name}")`).boundingBox();
    await this.tap({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
  }

  // Drags a finger across the picture as on a touchpad until the page's
  // cursor is on (row, column), in as few strokes as the view allows.
  async dragCursorTo(row, column) {
    const view = this.page.viewportSize();
    for (let stroke = 0; stroke < 10; ++stroke) {
      const at = await this.page.evaluate(() => varmixPage.touchpadCell);
      if (at.row === row && at.column === column) return;
      const box = await this.page.locator('#screen').boundingBox();
      const perColumn = Math.max(8, box.width / 80);
      // A stroke starts on the picture and may end anywhere in the view.
      const clamp = (v, low, high) => Math.max(low, Math.min(high, v));
      const stroke1d = (want, low, size, room) => {
        const start = clamp(low + size / 2 - want / 2, low + 14, low + size - 14);
        return { start, by: clamp(start + want, 4, room - 4) - start };
      };
      const across = stroke1d((column - at.column) * perColumn, box.x, box.width, view.width);
      const down = stroke1d((row - at.row) * 2 * perColumn, box.y, box.height, view.height);
      const dx = across.by;
      const dy = down.by;
      // The first 12 pixels only tell a drag from a tap.
      const slop = 12 * Math.sign(dx || 1);
      const from = { x: across.start + slop, y: down.start };
      await this.touches('touchStart', [{ x: from.x - slop, y: from.y }]);
      await this.touches('touchMove', [from]);
      await this.touches('touchMove', [{ x: from.x + dx / 2, y: from.y + dy / 2 }]);
      await this.touches('touchMove', [{ x: from.x + dx, y: from.y + dy }]);
      await this.touches('touchEnd', []);
    }
    throw new Failure(`the touchpad's cursor did not reach row ${row} column ${column}`);
  }

  async key(...keys) {
    for (const key of keys) await this.tab.press(key);
  }

  async writeDataFile(name, contents) {
    await this.tab.evaluate(({ name, contents }) => new Promise((done, fail) => {
      Module.FS.writeFile(`/data/${name}`, contents);
      Module.FS.syncfs(false, (error) => (error ? fail(error) : done()));
    }), { name, contents });
  }

  async readDataFile(name) {
    return this.tab.evaluate((name) => Module.FS.readFile(`/data/${name}`, { encoding: 'utf8' }), name);
  }

  // Saves the page's recording through its own button; returns the file's
  // suggested name and where it was saved.
  async downloadRecording(what) {
    const { name, bytes } = await this.tab.download('#download-recording');
    const path = join(this.shots, `${this.name}-${what}.varrec`);
    writeFileSync(path, bytes);
    return { name, path };
  }

  async checkErrors() {
    const errors = await this.tab.errors();
    if (errors.length > 0) throw new Failure(`the page reported: ${errors.join('; ')}`);
  }
}

// ---- The hall's form and the name's key.

// Where `page` could let a name's key out: every address it asks for and
// every console message, checked once `watched.key` is known.
function watchForKey(page) {
  const watched = { key: null, leaks: [], addresses: [], messages: [] };
  const look = (where, text) => {
    if (watched.key && text.includes(watched.key)) watched.leaks.push(where);
  };
  page.on('request', (request) => look(`the address ${request.method()} ${new URL(request.url()).pathname}`, request.url()));
  page.on('console', (message) => look(`a console message (${message.type()})`, message.text()));
  page.on('framenavigated', (frame) => look('a page\'s address', frame.url()));
  return watched;
}

// Submits `form` and returns the upload's status, the hall's JSON answer
// and the Authorization header the page sent with it.
async function submitted(page, form) {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/api/games',
      { timeout: 20000 }),
    form.locator('button[type=submit]').click(),
  ]);
  const headers = await response.request().allHeaders();
  return { status: response.status(), answer: await response.json().catch(() => ({})), authorization: headers.authorization };
}

async function expectKeyState(form, words) {
  const state = form.locator('.key-state .said');
  const deadline = Date.now() + 5000;
  let said = await state.textContent();
  while (said !== words && Date.now() < deadline) {
    await new Promise((done) => setTimeout(done, 50));
    said = await state.textContent();
  }
  if (said !== words) throw new Failure(`the key's state reads ${JSON.stringify(said)}, not ${JSON.stringify(words)}`);
}

// The form's verdict, once it is the hall's: `words` exactly or matching.
async function expectVerdict(form, words) {
  const verdict = form.locator('.verdict');
  const deadline = Date.now() + 20000;
  const fits = (said) => (typeof words === 'string' ? said === words : words.test(said));
  let said = await verdict.textContent();
  while (!fits(said) && Date.now() < deadline && /^(Sending|The hall is replaying)/.test(said)) {
    await new Promise((done) => setTimeout(done, 50));
    said = await verdict.textContent();
  }
  if (!fits(said)) throw new Failure(`the verdict reads ${JSON.stringify(said)}`);
}

// ---- Scenarios.

const titleCells = [...computerCells(), ...text(6, 32, '   K E L V O R N   ', 15, 4),
  ...text(8, 32, '  P R E S E N T S  ', 15, 4), ...text(24, 36, '(SPACE BAR)', 7, 0)];

const optionsMenu = [...text(2, 27, '\xc9\xcd', 15, 0), ...text(3, 30, 'G A M E   O P T I O N S', 11, 0),
  ...text(6, 28, '\xda\xc4\xbf', 12, 0), ...text(7, 29, '\xfb', 15, 0), ...text(7, 33, 'SET NEW GAME TIME', 13, 0),
  ...text(19, 33, 'P L A Y   V A R M I X', 10, 0)];

const notice = [...text(4, 6, '\xc9\xcd', 0, 7), ...text(20, 75, '\xbc', 0, 7),
  ...text(6, 17, 'T O P   O F   T H E', 4, 7), ...text(16, 33, 'T H A N K   Y O U', 0, 7),
  ...text(23, 35, ' (SPACE BAR)', 7, 0)];

// Title, notice and the options menu, from a fresh page.
async function reachOptions(s) {
  await s.expect('title', titleCells);
  await s.key('Space', 'Space');
  await s.expect('notice', notice);
  await s.key('Space');
  await s.expect('options-menu', [...optionsMenu, ...cursorOver(4, 25, 0, 15, 0)]);
}

// The colour each of `cells` ({ row, column }) is filled with, or null for a
// cell that is not one solid colour, black or dark grey.
async function solidColours(s, cells) {
  return s.tab.evaluate((cells) => {
    const pixels = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
    return cells.map(({ row, column }) => {
      const first = (((row - 1) * 16) * 640 + (column - 1) * 8) * 4;
      const colour = (pixels[first] << 16) | (pixels[first + 1] << 8) | pixels[first + 2];
      if (colour === 0 || colour === 0x555555) return null;
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 8; ++x) {
          const at = ((((row - 1) * 16 + y) * 640) + (column - 1) * 8 + x) * 4;
          if (((pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2]) !== colour) return null;
        }
      }
      return colour;
    });
  }, cells);
}

// The cell VARMIX is drawn in: three full blocks of one bright colour in a
// lane, cells 2 to 18. Returns { row, cell, column } or null.
async function findVarmix(s) {
  const places = [];
  for (let row = 5; row <= 23; row += 2) {
    for (let cell = 2; cell <= 18; ++cell) places.push({ row, cell, column: 4 * cell + 4 });
  }
  const colours = await solidColours(s, places.flatMap(({ row, column }) => [0, 1, 2].map((i) => ({ row, column: column + i }))));
  const found = places.findIndex((_, i) => colours[3 * i] !== null && colours[3 * i + 1] === colours[3 * i]
    && colours[3 * i + 2] === colours[3 * i]);
  return found < 0 ? null : places[found];
}

// Whether VARMIX is in lane `row`'s cell `cell` while the mouse cursor
// covers its middle column: its outer columns in one bright colour.
async function varmixUnderCursor(s, row, cell) {
  const [left, right] = await solidColours(s, [{ row, column: 4 * cell + 4 }, { row, column: 4 * cell + 6 }]);
  return left !== null && left === right;
}

const zapPointsOfCell = [0, 0, 2500, 1925, 1800, 1675, 1550, 1425, 1300, 1175, 1050, 925, 800, 675, 550, 425, 300, 175, 50];

function pictured(value) {
  return value.toLocaleString('en-US').padStart(9, ' ');
}

// A data file's bytes as varscript quotes them.
function quoted(bytes) {
  let out = '"';
  for (const b of bytes) {
    if (b === 13) out += '\\r';
    else if (b === 10) out += '\\n';
    else if (b === 34 || b === 92) out += `\\${String.fromCharCode(b)}`;
    else if (b >= 32 && b <= 126) out += String.fromCharCode(b);
    else out += `\\x${b.toString(16).padStart(2, '0')}`;
  }
  return `${out}"`;
}

// varscript's replay of a recording: its exit code, the last screen's rows
// and the facts printed after the tones (time, stopped, exit status, score, files).
function replayed(varscript, recording) {
  const run = spawnSync(varscript, ['--replay', recording], { encoding: 'utf8', timeout: 120000 });
  if (run.error) throw new Failure(`varscript --replay: ${run.error.message}`);
  const rows = run.stdout.split('\n').filter((line) => /^\d\d\|.*\|$/u.test(line) && [...line].length === 84)
    .map((line) => [...line].slice(3, 83).join(''));
  // "NN from-to:fore/back[*] ...", the colours of each row's cells.
  const colours = [];
  for (const line of (run.stdout.split('\ncolours (columns: foreground/background, * blinking):\n')[1] || '').split('\n')) {
    const row = line.match(/^(\d\d) /);
    if (!row) break;
    const cells = [];
    for (const [, from, to, fore, back, blink] of line.matchAll(/(\d+)-(\d+):(\d+)\/(\d+)(\*?)/g)) {
      for (let column = Number(from); column <= Number(to); ++column) cells[column] = blink ? null : { fore: Number(fore), back: Number(back) };
    }
    colours[Number(row[1])] = cells;
  }
  const facts = {};
  for (const line of (run.stdout.split('\ntones:\n')[1] || '').split('\n')) {
    const file = line.match(/^file (\S+) (.*)$/);
    if (file) facts[`file ${file[1]}`] = file[2];
    const fact = line.match(/^(time|stopped|exit status|score|mouse cursor): (.*)$/);
    if (fact) facts[fact[1]] = fact[2];
  }
  console.log(`replayed ${recording}: ${JSON.stringify(facts)}`);
  return { status: run.status, stderr: run.stderr, rows, colours, facts };
}

// The score shown at the top right.
async function shownScore(s) {
  const shown = await s.read(2, 68, 9, ' 0123456789,');
  if (!/^ *[0-9,]*$/.test(shown)) throw new Failure(`the score reads ${JSON.stringify(shown)}`);
  return Number(shown.trim().replace(/,/g, ''));
}

// Zaps VARMIX wherever he is seen until the game's end menu shows, updating
// the score at each bonus screen; `afterClick` runs after each click on him.
async function playToTheEnd(s, afterClick) {
  const endMenu = [...text(2, 31, 'PLAY', 4, 7), ...text(2, 52, 'QUIT', 4, 7)];
  const bonus = text(20, 29, 'HIT SPACE BAR TO UPDATE SCORE', 4, 7);
  const deadline = Date.now() + 150000;
  let last = null;
  while (!(await s.shows(endMenu))) {
    if (Date.now() > deadline) await s.expect('end-of-game-menu', endMenu, 0);
    if (await s.shows(bonus)) {
      // The panel stays on the screen under the end menu once the score is
      // updated.
      await s.key('Space');
      while ((await s.shows(bonus)) && !(await s.shows(endMenu)) && Date.now() < deadline) await s.tab.pause(50);
      continue;
    }
    const varmix = await findVarmix(s);
    if (!varmix || (last && varmix.row === last.row && varmix.cell === last.cell)) {
      await s.tab.pause(50);
      continue;
    }
    await s.click(varmix.row, varmix.column + 1);
    await afterClick();
    last = varmix;
  }
  await s.expect('end-of-game-menu', endMenu);
}

// A one-minute game at the slowest pace, from a known top ten, started from
// a fresh page; the page is reloaded so that the run starts from these files.
async function startOneMinuteGame(s) {
  await s.open('index.html');
  await s.expect('title', titleCells);
  await s.writeDataFile('OPTIONS.DAT', '1,18000\r\n');
  await s.writeDataFile('TOPSCORE.DAT', '5000,4000,3000,2000,1000,0,0,0,0,0\r\n');
  await s.tab.reload();
  await s.expect('title-after-reload', titleCells);
  if (!(await s.tab.visible('#download-recording'))) throw new Failure('no download button beside the game');
  await titleToPlayfield(s);
}

// From the title by keys through the notice and the options menu, and PLAY
// VARMIX by a click; the screenshots' names start with `prefix`.
async function titleToPlayfield(s, prefix = '') {
  await s.key('Space', 'Space');
  await s.expect(`${prefix}notice`, notice);
  await s.key('Space');
  await s.expect(`${prefix}options-menu`, optionsMenu);
  await s.click(19, 29);  // PLAY VARMIX
  await s.expect(`${prefix}playfield`, text(2, 32, 'TIME OUTS REMAINING:', 0, 7));
}

// From the game's end menu through the top ten and THE END to the page's
// end overlay.
async function quitToTheEnd(s) {
  await s.click(2, 53);  // QUIT
  await s.expect('top-ten', text(3, 24, 'T H E   T O P   T E N   S C O R E S'));
  await s.click(23, 77);
  await s.expect('the-end', [...computerCells(), ...text(7, 32, '   T H E   E N D   ', 15, 4)], 20000);
  await s.key('Space');
  await s.expectEnded('ended', 'The game has ended.');
}

// The last screen varscript --replay printed, every cell read back through
// the font into its glyph, in its colours unless it blinks (a blinking
// cell's glyph comes and goes), but for the cell under the mouse cursor,
// which the page draws as the cursor; fails naming the first cells the page
// shows otherwise.
async function expectLastScreen(s, replay) {
  if (replay.rows.length !== 25) throw new Failure(`the replay printed ${replay.rows.length} rows of its screen`);
  const [, cursorRow, cursorColumn] = (replay.facts['mouse cursor'] || '').match(/^row (\d+) column (\d+)$/) || [];
  const underCursor = (row, column) => row === Number(cursorRow) && column === Number(cursorColumn);
  const cells = replay.rows.flatMap((row, r) => [...row].map((c, i) => {
    const code = s.glyphs.codeOf.get(c);
    if (code === undefined) throw new Failure(`the font shows no ${JSON.stringify(c)} (row ${r + 1} column ${i + 1})`);
    const colour = (replay.colours[r + 1] || [])[i + 1];
    return { row: r + 1, column: i + 1, code, fore: colour ? colour.fore : undefined, back: colour ? colour.back : undefined };
  })).filter((cell) => !underCursor(cell.row, cell.column));
  const wrong = await s.wrongCells(cells);
  if (wrong.length > 0) throw new Failure(`the replay's last screen differs from the page's: ${wrong.slice(0, 4).join('; ')}`);
}

// What the page's IndexedDB holds: every database, store, key and value.
function storageContents(page) {
  return page.evaluate(async () => {
    const plain = (value) => {
      if (value instanceof Uint8Array || value instanceof Int8Array) return Array.from(value);
      if (value instanceof Date) return value.getTime();
      if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
      return value;
    };
    const asked = (request) => new Promise((done, fail) => {
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
    const out = {};
    for (const { name } of await indexedDB.databases()) {
      const db = await asked(indexedDB.open(name));
      for (const store of db.objectStoreNames) {
        const objects = db.transaction(store).objectStore(store);
        const [keys, values] = [await asked(objects.getAllKeys()), await asked(objects.getAll())];
        out[`${name}/${store}`] = keys.map((key, i) => [key, plain(values[i])]);
      }
      db.close();
    }
    return JSON.stringify(out);
  });
}

// Recordings made natively on the headless front-end (the hall's tests'
// maker): a one-minute game with zaps, and a run of the guide.
function recordNatively(s) {
  const folder = join(s.shots, `${s.name}-recordings`);
  rmSync(folder, { recursive: true, force: true });
  const run = spawnSync(s.recorder, [folder, '1'], { encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0) throw new Failure(`${s.recorder}: status ${run.status} ${run.error || ''} ${run.stderr}`);
  return { game: join(folder, 'game-1.varrec'), guide: join(folder, 'guide.varrec') };
}

// Opens `page` to watch the recording `bytes`, served from this site, and
// waits for its verdict; returns the verdict's kind and line.
async function watchFrom(s, page, bytes, rate) {
  const name = `recordings/${s.name}-${++s.step}.varrec`;
  await s.page.route(`**/${name}`, (route) => route.fulfill({ body: bytes, contentType: 'application/octet-stream' }));
  await s.open(`${page}?replay=${encodeURIComponent(name)}`);
  if (rate) await s.page.locator(`#watch-bar [data-rate="${rate}"]`).click();
  return verdictShown(s);
}

// The watching controls on the recording `bytes`: paused, the time into the
// run holds; from the start, it goes back; Copy link gives this page's
// ?replay= link; the game's recording dropped on the guide's picture plays
// in the game's page.
async function watchControls(s, bytes) {
  const name = `recordings/${s.name}-controls.varrec`;
  await s.page.route(`**/${name}`, (route) => route.fulfill({ body: bytes, contentType: 'application/octet-stream' }));
  await s.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await s.open(`index.html?replay=${encodeURIComponent(name)}`);
  await s.page.locator('#watch-bar [data-rate="8"]').click();
  const time = s.page.locator('#watch-time');
  await s.page.waitForFunction(() => document.getElementById('watch-time').textContent >= '0:10', undefined, { timeout: 30000 });
  await s.page.locator('#watch-pause').click();
  // The time shown is brought up to date four times a second: let it catch
  // up with where the pause stopped the run.
  await s.page.waitForTimeout(600);
  const held = await time.textContent();
  await s.page.waitForTimeout(1500);
  if (await time.textContent() !== held) throw new Failure(`paused at ${held}, the time went on to ${await time.textContent()}`);
  if (await s.page.locator('#replay-verdict').getAttribute('data-verdict') !== 'running')
    throw new Failure('the paused replay does not say it is running');
  // At 1x from the start, the time is back below where it was held.
  await s.page.locator('#watch-bar [data-rate="1"]').click();
  await s.page.locator('#watch-restart').click();
  await s.page.waitForFunction((held) => document.getElementById('watch-time').textContent < held, held, { timeout: 10000 });

  const copy = s.page.locator('#watch-copy');
  await copy.click();
  await s.page.waitForFunction(() => document.getElementById('watch-copy').textContent !== 'Copy link');
  // Where the clipboard refuses, the button shows the link itself.
  const link = await copy.textContent() === 'Link copied' ? await s.page.evaluate(() => navigator.clipboard.readText()) : await copy.textContent();
  const expected = new URL(`index.html?replay=${encodeURIComponent(name)}`, s.url).href;
  if (link !== expected) throw new Failure(`Copy link gave ${link}, not ${expected}`);

  await s.open('guide.html');
  await s.page.evaluate((text) => {
    const file = new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], 'game.varrec');
    const carried = new DataTransfer();
    carried.items.add(file);
    const stage = document.getElementById('stage');
    for (const type of ['dragover', 'drop']) stage.dispatchEvent(new DragEvent(type, { dataTransfer: carried, bubbles: true, cancelable: true }));
  }, Buffer.from(bytes).toString('base64'));
  await s.page.waitForURL(/index\.html\?watch=file$/);
  await s.page.locator('#watch-bar [data-rate="8"]').click();
  const dropped = await verdictShown(s);
  if (dropped.kind !== 'whole' || await s.page.title() !== 'VARMIX') throw new Failure(`the dropped recording: ${dropped.kind}: ${dropped.text}`);
}

// The verdict once the page gives it: its kind, its line, and the time into
// the run shown beside the controls then.
function verdictShown(s) {
  return s.until('the verdict', () => {
    const line = document.getElementById('replay-verdict');
    return line && !line.hidden && !['loading', 'running'].includes(line.dataset.verdict)
      && { kind: line.dataset.verdict, text: line.textContent, time: document.getElementById('watch-time').textContent };
  }, 60000);
}

// Watching must leave the browser's storage alone: not even mounted.
async function expectStorageUnmounted(s) {
  if (await s.tab.evaluate(() => typeof Module.FS.analyzePath('/data').object?.mount?.type?.syncfs === 'function'))
    throw new Failure('the page watching mounted the browser\'s storage');
}

// The page's line for a verdict: varscript's, as a sentence.
function sentence(line) {
  return `${line.charAt(0).toUpperCase()}${line.slice(1)}`;
}

const scenarios = {
  // The title's cells and blink, the notice, the options menu by clicks, a
  // game with a zap and a Time Out, Escape to THE END and the end overlay.
  async game(s) {
    await s.open('index.html');
    const title = await s.tab.title();
    if (title !== 'VARMIX') throw new Failure(`page title ${JSON.stringify(title)}`);
    await s.expect('title', titleCells);
    // The drive light blinks: shown, hidden, shown again.
    await s.expect('drive-light-on', text(18, 54, '\xfe', 2, 0));
    await s.expect('drive-light-off', text(18, 54, '\xfe', 0, 0));
    await s.expect('drive-light-on-again', text(18, 54, '\xfe', 2, 0));
    // The slowest pace, so that a click lands while VARMIX is still in his cell.
    await s.writeDataFile('OPTIONS.DAT', '5,18000\r\n');
    await s.key('Space', 'Space');
    await s.expect('notice', notice);
    await s.key('Space');
    await s.expect('options-menu', [...optionsMenu, ...cursorOver(4, 25, 0, 15, 0)]);
    await s.click(7, 29);  // SET NEW GAME TIME
    await s.expect('time-menu', [...text(3, 26, 'S E L E C T   G A M E   T I M E', 9, 0),
      ...text(9, 10, '01', 10, 0), ...text(9, 12, ' MIN.', 9, 0)]);
    await s.click(9, 7);  // 01 MIN.
    await s.expect('options-menu-again', optionsMenu);
    await s.click(19, 29);  // PLAY VARMIX
    await s.expect('playfield', [...text(2, 10, 'MIN:', 0, 7), ...text(2, 32, 'TIME OUTS REMAINING:', 0, 7),
      ...text(2, 54, '5', 4, 7), ...text(2, 62, 'SCORE:', 0, 7), ...text(4, 7, '\xc9\xcd\xcd\xcd\xcb', 1, 0)]);
    // A zap: click the cell VARMIX is in, once he has left the Star Zone.
    let zapped = null;
    const deadline = Date.now() + 20000;
    while (!zapped && Date.now() < deadline) {
      const varmix = await findVarmix(s);
      if (!varmix) {
        await s.tab.pause(50);
        continue;
      }
      await s.click(varmix.row, varmix.column + 1);
      const points = pictured(zapPointsOfCell[varmix.cell]);
      const scored = Date.now() + 1500;
      while (!zapped && Date.now() < scored) {
        if (await s.shows(text(2, 68, points, 4, 7))) zapped = points;
        else await s.tab.pause(50);
      }
    }
    if (!zapped) throw new Failure('no click on VARMIX raised the score');
    await s.expect('zapped', text(2, 68, zapped, 4, 7));
    // A right click takes a Time Out: one fewer remains.
    await s.click(13, 40, 'right');
    await s.expect('time-out', text(2, 54, '4', 4, 7));
    await s.key('Escape');
    await s.expect('the-end', [...computerCells(), ...text(7, 32, '   T H E   E N D   ', 15, 4)], 20000);
    await s.key('Space');
    await s.expectEnded('ended', 'The game has ended.');
    await s.tab.clickElement('#ended button');
    await s.expect('started-again', titleCells);
    await s.checkErrors();
  },

  // Every run is recorded: a download taken while the game runs replays up
  // to its cut and says so; one taken once the game has ended replays with
  // the native varscript to the score, TOPSCORE.DAT and last screen the page
  // showed and kept.
  async recording(s) {
    await startOneMinuteGame(s);
    // Once a zap has scored, the recording so far, taken while the score
    // stands still: its replay stops at the cut with that score.
    let cut = null;
    await playToTheEnd(s, async () => {
      if (cut) return;
      const before = await shownScore(s);
      if (before === 0) return;
      const taken = await s.downloadRecording('mid-game');
      if (await shownScore(s) === before) cut = { ...taken, score: before };
    });
    if (!cut) throw new Failure('no zap scored during the game, so no recording was taken mid-game');
    await s.expect('recording-downloaded', []);
    const score = await shownScore(s);
    console.log(`the game scored ${score}`);
    await quitToTheEnd(s);
    // Served without a hall, the page offers no submission.
    await s.until('the page to look for a hall', () => document.body.dataset.hall === 'no');
    if (await s.tab.count('#hall-submit') !== 0) throw new Failure('a submission offered with no hall there');

    // The recording taken while the game ran is cut there, and says so.
    if (!/^varmix-\d{4}-\d\d-\d\d-\d{6}-unfinished\.varrec$/.test(cut.name)) throw new Failure(`the mid-game recording is named ${cut.name}`);
    const partial = replayed(s.varscript, cut.path);
    if (partial.status !== 3 || !/^the recording is cut short at \d+\.\d\d s$/.test(partial.facts.stopped || '') ||
        'exit status' in partial.facts || partial.facts.score !== String(cut.score))
      throw new Failure(`the mid-game recording (score ${cut.score}) replays as ${JSON.stringify(partial.facts)} (${partial.stderr})`);

    // The whole recording ends as the game did.
    const whole = await s.downloadRecording('ended');
    const stem = cut.name.replace(/-unfinished\.varrec$/, '');
    if (whole.name !== `${stem}-score-${score}.varrec`) throw new Failure(`the recording is named ${whole.name}, not after ${stem} and ${score}`);
    const replay = replayed(s.varscript, whole.path);
    const kept = Buffer.from(await s.tab.evaluate(() => Array.from(Module.FS.readFile('/data/TOPSCORE.DAT'))));
    if (!kept.toString('latin1').startsWith(`${score},`) && !kept.toString('latin1').includes(`,${score},`))
      throw new Failure(`the score is not in the kept TOPSCORE.DAT ${quoted(kept)}`);
    const expected = { 'exit status': '0', score: String(score), 'file TOPSCORE.DAT': quoted(kept) };
    for (const [key, value] of Object.entries(expected)) {
      if (replay.facts[key] !== value) throw new Failure(`the replay's ${key} is ${replay.facts[key]}, the page's ${value}`);
    }
    if (replay.status !== 0 || 'stopped' in replay.facts) throw new Failure(`the replay stopped: ${replay.facts.stopped} ${replay.stderr}`);
    // The replay's last screen is the one the page shows under its overlay.
    await expectLastScreen(s, replay);
    await s.checkErrors();
  },

  // The picture in windows of several sizes: a whole number of device
  // pixels per picture pixel wherever it fits once (in a window of 1366 x 768
  // once, in 1920 x 1080 twice), else cells of one whole number of device
  // pixels each; in its own proportions, centred, within the window.
  async scaling(s) {
    await s.open('index.html');
    await s.expect('title', titleCells);
    const windows = [{ width: 1366, height: 768, factor: 1 }, { width: 1920, height: 1080, factor: 2 },
      { width: 560, height: 420, factor: null }];
    for (const { width, height, factor } of windows) {
      await s.tab.resize({ width, height });
      await s.until(`a window of ${width} x ${height}`, ([width, height]) => innerWidth === width && innerHeight === height,
        10000, [width, height]);
      // The page fits the picture on the resize event it hears.
      await s.settledBox('#screen');
      const shown = await s.tab.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        const room = document.getElementById('screen').parentElement.getBoundingClientRect();
        const ratio = window.devicePixelRatio;
        return { width: box.width * ratio, height: box.height * ratio, left: box.left - room.left, right: room.right - box.right };
      });
      await s.expect(`title-in-${width}x${height}`, titleCells);
      const what = `in a window of ${width} x ${height} the picture is ${shown.width} x ${shown.height} device pixels`;
      if (factor !== null && shown.width !== 640 * factor) throw new Failure(`${what}, not ${factor} for each picture pixel`);
      if (factor === null && (shown.width >= 640 || shown.width < 80 || shown.width % 80 !== 0))
        throw new Failure(`${what}: its cells are not of one whole number of pixels`);
      if (shown.height * 8 !== shown.width * 5) throw new Failure(`${what}: not 8 by 5`);
      if (Math.abs(shown.left - shown.right) > 1 || shown.left < 0) throw new Failure(`${what}, ${shown.left} from the left and ${shown.right} from the right`);
    }
    await s.checkErrors();
  },

  // The data files live in the browser's storage: what the program wrote is
  // there after a reload.
  async storage(s) {
    await s.open('index.html');
    await s.expect('title', titleCells);
    await s.writeDataFile('TOPSCORE.DAT', '5000,4000,3000,2000,1000,0,0,0,0,0\r\n');
    await s.tab.reload();
    await s.expect('title-after-reload', titleCells);
    const kept = await s.readDataFile('TOPSCORE.DAT');
    if (kept !== '5000,4000,3000,2000,1000,0,0,0,0,0\r\n') throw new Failure(`TOPSCORE.DAT after a reload: ${JSON.stringify(kept)}`);
    await s.key('Space', 'Space');
    await s.expect('notice', notice);
    await s.key('Space');
    await s.expect('options-menu', optionsMenu);
    // A second tab of the page, open meanwhile, reads the new file in.
    const other = new Session(await s.tab.sibling(), s.url, s.shots, `${s.name}-other-tab`, s.glyphs);
    await other.open('index.html');
    await other.expect('title', titleCells);
    await s.click(13, 29);  // DELETE TOP TEN SCORES
    await s.expect('scores-deleted', text(13, 33, 'OLD SCORES ARE DELETED', 14, 0));
    await other.until('the other tab reading the new TOPSCORE.DAT',
      () => Module.FS.readFile('/data/TOPSCORE.DAT', { encoding: 'utf8' }) === '0,0,0,0,0,0,0,0,0,0\r\n');
    await other.checkErrors();
    await other.tab.close();
    await s.tab.reload();
    await s.expect('title-after-second-reload', titleCells);
    const wiped = await s.readDataFile('TOPSCORE.DAT');
    if (wiped !== '0,0,0,0,0,0,0,0,0,0\r\n') throw new Failure(`TOPSCORE.DAT after deleting and a reload: ${JSON.stringify(wiped)}`);
    await s.checkErrors();
  },

  // A browser that refuses IndexedDB: the first write ends in the game's
  // failure report, never in a silent loss.
  async refused(s) {
    await s.tab.addInitScript(() => {
      IDBFactory.prototype.open = function () {
        throw new DOMException('storage is refused', 'SecurityError');
      };
    });
    await s.open('index.html');
    await reachOptions(s);
    await s.click(13, 29);  // DELETE TOP TEN SCORES writes TOPSCORE.DAT
    await s.expect('failure-report', [...text(20, 1, 'Permission denied', 0, 7),
      ...text(21, 1, 'Hit any key to return to system', 0, 7)]);
    await s.key('Space');
    await s.expectEnded('failed', 'The game has stopped after a failure.');
    await s.checkErrors();
  },

  // The guide: C, the menu, a page, X to the end.
  async viewer(s) {
    await s.open('guide.html');
    const title = await s.tab.title();
    if (title !== 'VARMIX guide') throw new Failure(`page title ${JSON.stringify(title)}`);
    await s.expect('viewer-title', [...text(2, 2, '\xc9\xcd', 4, 7), ...text(3, 10, '\xc9\xcd', 7, 4),
      ...text(5, 22, '         T H E    V A R M I X         ', 15, 4),
      ...text(22, 20, 'C = TO CONTINUE   - OR -   X = EXIT TO DOS', 0, 7)]);
    await s.key('c');
    await s.expect('viewer-introduction', [...text(2, 2, '\xb0\xb0\xb0', 4, 0),
      ...text(6, 10, '    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ', 15, 0),
      ...text(20, 10, '             HIT SPACE BAR  - OR -  HIT X TO EXIT             ', 7, 0)]);
    await s.key('Space');
    await s.expect('viewer-menu', [
      ...text(8, 10, '                 S E L E C T I O N    M E N U                 '),
      ...text(10, 10, 'A - Read All Documentation      J - How To Score Bonus Points ')]);
    await s.key('c');  // forced capitals: the C key alone is C
    await s.expect('viewer-page', text(8, 10, '                      OBJECT OF THE GAME                      '));
    await s.key('Space');
    await s.expect('viewer-menu-again', text(8, 10, '                 S E L E C T I O N    M E N U                 '));
    await s.key('x');
    await s.expect('viewer-exit', text(4, 5, '\xc9\xcd', 15, 4));
    await s.key('Space');
    await s.expectEnded('ended', 'The guide has ended.');
    // The guide's run is recorded too, and replays to the same end.
    const recording = await s.downloadRecording('ended');
    if (!/^varguide-\d{4}-\d\d-\d\d-\d{6}\.varrec$/.test(recording.name)) throw new Failure(`the guide's recording is named ${recording.name}`);
    const replay = replayed(s.varscript, recording.path);
    if (replay.status !== 0 || replay.facts['exit status'] !== '0' || 'stopped' in replay.facts)
      throw new Failure(`the guide's recording replays as ${JSON.stringify(replay.facts)} (${replay.stderr})`);
    await s.checkErrors();
  },

  // Served by a hall of fame: once a game has ended, the page offers to
  // submit its recording under a name; the hall's verdict and rank are shown
  // with the name as text, and the board lists the game. The name's first
  // upload brings its key, which the page keeps and sends with the next
  // game; another browser without it is refused in the hall's words, and
  // takes the key copied from the first.
  async hall(s) {
    const { page } = s;
    // A hall that waits for no verdict answers every upload it stores 202,
    // the first under a name with the key, and the page asks for the verdict.
    const stored = s.queued ? [202] : [201];
    const watched = watchForKey(page);
    await startOneMinuteGame(s);
    await playToTheEnd(s, async () => {});
    const score = await shownScore(s);
    console.log(`the game scored ${score}`);
    if (await s.tab.count('#hall-submit') !== 0) throw new Failure('a submission offered while the game runs');
    await quitToTheEnd(s);
    const form = page.locator('#hall-submit');
    await form.waitFor({ state: 'visible', timeout: 10000 });
    const offer = await form.locator('.title').textContent();
    if (offer !== 'Submit to the hall of fame') throw new Failure(`the offer reads ${JSON.stringify(offer)}`);
    // A name the hall refuses: its words shown, and the offer stays.
    const verdict = form.locator('.verdict');
    await form.locator('input[name=name]').fill('Ada\tL');
    await form.locator('button[type=submit]').click();
    await s.until('the refusal', () => /^Refused/.test(document.querySelector('#hall-submit .verdict').textContent));
    const refusal = await verdict.textContent();
    if (refusal !== 'Refused: a name is 1 to 20 printable characters') throw new Failure(`the refusal reads ${JSON.stringify(refusal)}`);
    const name = '<b>Zed</b> & co';
    await form.locator('input[name=name]').fill(name);
    await expectKeyState(form, 'No key for this name in this browser.');
    await s.expect('hall-offer', []);
    const first = await submitted(page, form);
    await verdict.locator('a').waitFor({ timeout: 20000 });
    await s.expect('hall-verdict', []);
    const said = await verdict.textContent();
    const expected = new RegExp('^Accepted: the replay matches the recording to its end at [0-9.]+ s: ' +
      `${score} points in a 1-minute game at speed 1\\. Rank 1 in the hall of fame\\. See the board$`);
    if (!expected.test(said)) throw new Failure(`the verdict reads ${JSON.stringify(said)}`);
    if (await form.locator('b').count() !== 0) throw new Failure('the name made an element');

    // The name's key: in the answer, sent with no key, kept in the storage
    // under the hall's origin and the name, and copied on request.
    const { key } = first.answer;
    if (!stored.includes(first.status) || typeof key !== 'string' || !/^[A-Za-z0-9_-]{22,}$/.test(key))
      throw new Failure(`the first upload under the name was answered ${first.status} ${JSON.stringify(first.answer)}`);
    watched.key = key;
    if (first.authorization !== undefined) throw new Failure(`the first upload sent ${first.authorization}`);
    await expectKeyState(form, `Submitting as ${name}. The hall gave this browser the name's key and it is kept ` +
      'here: copy it to submit under this name from another browser.');
    const origin = new URL(s.url).origin;
    const kept = await page.evaluate(() => Object.entries(localStorage).filter(([slot]) => slot.startsWith('varmix-hall-key ')));
    if (kept.length !== 1 || kept[0][1] !== key || !kept[0][0].includes(JSON.stringify(origin)))
      throw new Failure(`the storage holds ${kept.length} items, not the key under ${origin}`);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    await form.locator('button.copy-key').click();
    await expectKeyState(form, `Submitting as ${name}. The key is copied: enter it in the other browser's "Enter a key".`);
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    if (copied !== key) throw new Failure('the copied key is not the name\'s');

    await Promise.all([page.waitForNavigation(), verdict.locator('a').click()]);
    if (new URL(page.url()).pathname !== '/') throw new Failure(`the board link opened ${page.url()}`);
    const cells = await page.locator('tbody tr td').allTextContents();
    if (cells[0] !== '1' || cells[1] !== name || cells[2] !== score.toLocaleString('en-US'))
      throw new Failure(`the board's first row: ${JSON.stringify(cells)}`);
    await page.screenshot({ path: join(s.shots, `${s.name}-board.png`) });

    // Two more games at once: one in this browser, one in another without
    // the key.
    const other = new Session(await s.newTab(), s.url, s.shots, `${s.name}-other`, s.glyphs, s.varscript);
    const watchedThere = watchForKey(other.page);
    watchedThere.key = key;
    // This browser writes the name in capitals, which the hall takes for
    // the same name.
    const playOne = async (session, as) => {
      await startOneMinuteGame(session);
      await playToTheEnd(session, async () => {});
      const got = await shownScore(session);
      await quitToTheEnd(session);
      const there = session.page.locator('#hall-submit');
      await there.waitFor({ state: 'visible', timeout: 10000 });
      await there.locator('input[name=name]').fill(as);
      return { form: there, score: got };
    };
    const [again, elsewhere] = await Promise.all([playOne(s, name.toUpperCase()), playOne(other, name)]);

    // Here the page holds the key and sends it.
    await expectKeyState(again.form, `Submitting as ${name.toUpperCase()}.`);
    const second = await submitted(page, again.form);
    if (second.authorization !== `Bearer ${key}`) throw new Failure('the second game was sent without the name\'s key');
    if (!stored.includes(second.status)) throw new Failure(`the second game was answered ${second.status} ${JSON.stringify(second.answer)}`);
    if ('key' in second.answer) throw new Failure('the hall gave the key again');
    await expectVerdict(again.form, new RegExp(`^Accepted: .*: ${again.score} points in a 1-minute game at speed 1\\. ` +
      'Rank [1-3] in the hall of fame\\. See the board$'));
    await s.expect('hall-second-verdict', []);

    // There it holds none: refused in the hall's words, with the key's entry
    // offered; a mistyped key is taken for none, and the copied one is.
    const { form: otherForm } = elsewhere;
    await expectKeyState(otherForm, 'No key for this name in this browser.');
    const refused = await submitted(other.page, otherForm);
    if (refused.status !== 403 || refused.authorization !== undefined || typeof refused.answer.error !== 'string')
      throw new Failure(`a browser without the key was answered ${refused.status} ${JSON.stringify(refused.answer)}`);
    await expectVerdict(otherForm, `Refused: ${refused.answer.error}`);
    await otherForm.locator('.key-entry').waitFor({ state: 'visible', timeout: 5000 });
    await other.expect('hall-refused-without-key', []);
    await otherForm.locator('input[name=key]').fill('not a key!');
    await otherForm.locator('button.use-key').click();
    await expectKeyState(otherForm, 'No key for this name in this browser. That is not a key: a key is letters, ' +
      'digits, "-" and "_".');
    await otherForm.locator('input[name=key]').fill(` ${key}\n`);
    await otherForm.locator('button.use-key').click();
    await expectKeyState(otherForm, `Submitting as ${name}. The key is kept in this browser.`);
    if (await otherForm.locator('.key-entry').isVisible()) throw new Failure('the key\'s entry stays open once used');
    const taken = await submitted(other.page, otherForm);
    if (!stored.includes(taken.status) || taken.authorization !== `Bearer ${key}`)
      throw new Failure(`with the key entered the game was answered ${taken.status} ${JSON.stringify(taken.answer)}`);
    await expectVerdict(otherForm, new RegExp(`^Accepted: .*: ${elsewhere.score} points in a 1-minute game at speed 1\\. ` +
      'Rank [1-3] in the hall of fame\\. See the board$'));
    await other.expect('hall-accepted-with-key', []);
    const keptThere = await other.page.evaluate(() => Object.entries(localStorage)
      .filter(([slot]) => slot.startsWith('varmix-hall-key ')).map(([, value]) => value));
    if (keptThere.length !== 1 || keptThere[0] !== key) throw new Failure('the entered key is not kept in the other browser');

    // The key went to the hall's uploads alone: in no address, console
    // message or the page's own words.
    for (const seen of [watched, watchedThere]) {
      if (seen.leaks.length > 0) throw new Failure(`the key showed in ${seen.leaks.join('; ')}`);
    }
    if ([page.url(), other.page.url()].some((address) => address.includes(key))) throw new Failure('the key is in the address');
    await s.checkErrors();
    await other.checkErrors();
  },

  // The same against a hall whose every answer to an upload is queued.
  async queued(s) {
    s.queued = true;
    await scenarios.hall(s);
  },

  // A game recorded natively, watched in the page at 8x: the page ends on
  // the last screen varscript --replay prints, names the same score, sounds
  // its tones, and leaves the browser's storage as it was. Damaged, cut and foreign files
  // are told apart, never shown as success; a guide's recording opened from
  // a file in the game's page plays as the guide.
  async watch(s) {
    const { game, guide } = recordNatively(s);
    const replay = replayed(s.varscript, game);
    if (replay.status !== 0 || !replay.facts.score) throw new Failure(`the native recording replays as ${JSON.stringify(replay.facts)}`);
    await s.open('index.html');
    await s.expect('title', titleCells);
    await s.writeDataFile('TOPSCORE.DAT', '7000,0,0,0,0,0,0,0,0,0\r\n');
    const stored = await storageContents(s.page);
    const bytes = readFileSync(game);
    const watched = await watchFrom(s, 'index.html', bytes, 8);
    await s.expect('watched-to-the-end', []);
    if (watched.kind !== 'whole' || !watched.text.endsWith(`; score ${replay.facts.score}.`))
      throw new Failure(`the page's verdict is ${watched.kind}: ${watched.text}; varscript's score ${replay.facts.score}`);
    await expectLastScreen(s, replay);
    // The click on 8x let the page sound: the recorded tones were heard.
    const peak = await s.page.evaluate(() => varmixPage.takeAudioPeak());
    if (!(peak > 0.05 && peak <= 1)) throw new Failure(`the watched game's sound peaked at ${peak}`);
    if (await storageContents(s.page) !== stored) throw new Failure('watching changed the browser\'s storage');
    await expectStorageUnmounted(s);

    // Each broken file shows the verdict varscript gives it; one that
    // replays in part stops on the screen varscript stops on.
    const changed = Buffer.from(bytes);
    changed[Math.floor(changed.length / 2)] ^= 0x20;
    const broken = { 'one-byte-changed': changed, 'cut-in-half': bytes.subarray(0, bytes.length >> 1),
      'not-a-recording': Buffer.from('VARMIX high scores\n1. 1000000\n') };
    for (const [what, file] of Object.entries(broken)) {
      const path = join(s.shots, `watch-${what}.varrec`);
      writeFileSync(path, file);
      const native = replayed(s.varscript, path);
      const line = native.facts.stopped || native.stderr.trim().replace(/^varscript: [^:]*: /, '');
      const shown = await watchFrom(s, 'index.html', file, 8);
      await s.expect(`watched-${what}`, []);
      if (shown.kind === 'whole' || native.status === 0 || shown.text !== `${sentence(line)}.`)
        throw new Failure(`${what}: the page says ${shown.kind}: ${shown.text}; varscript says ${native.status}: ${line}`);
      if (what !== 'not-a-recording') await expectLastScreen(s, native);
    }

    await watchControls(s, bytes);

    // The guide's recording, opened from a file in the game's page.
    await s.open('index.html');
    await s.expect('title-again', titleCells);
    await s.page.locator('#watch-file').setInputFiles(guide);
    await s.page.waitForURL(/guide\.html\?watch=file$/);
    await s.page.locator('#watch-bar [data-rate="8"]').click();
    const read = await verdictShown(s);
    await s.expect('watched-guide', []);
    if (read.kind !== 'whole' || await s.page.title() !== 'VARMIX guide') throw new Failure(`the guide's recording: ${read.kind}: ${read.text}`);
    await expectLastScreen(s, replayed(s.varscript, guide));
    await s.checkErrors();
  },

  // Watching in any engine: a game recorded natively, served beside the
  // pages, is watched at 8x to its end, to varscript's score and last
  // screen, without the browser's storage; the same recording cut in half
  // stops where varscript stops, and is not shown as success.
  async watching(s) {
    const { game } = recordNatively(s);
    const bytes = readFileSync(game);
    const files = { 'whole': bytes, 'cut-in-half': bytes.subarray(0, bytes.length >> 1) };
    for (const [what, file] of Object.entries(files)) {
      const path = join(s.folder, `${what}.varrec`);
      writeFileSync(path, file);
      const native = replayed(s.varscript, path);
      await s.open(`index.html?replay=${what}.varrec`);
      await s.tab.clickElement('#watch-bar [data-rate="8"]');
      await s.until('8x pressed', () => document.querySelector('#watch-bar [data-rate="8"]').getAttribute('aria-pressed') === 'true');
      const shown = await verdictShown(s);
      await s.expect(`watched-${what}`, []);
      // The time into the run beside the controls is where the verdict says it ended.
      const seconds = Math.floor(Number((shown.text.match(/ at (\d+\.\d+) s/) || [])[1]));
      if (shown.time !== `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`)
        throw new Failure(`${what}: the page shows ${shown.time} into the run beside ${JSON.stringify(shown.text)}`);
      const expected = what === 'whole' ? native.status === 0 && shown.kind === 'whole' && shown.text.endsWith(`; score ${native.facts.score}.`)
        : native.status !== 0 && shown.kind !== 'whole' && shown.text === `${sentence(native.facts.stopped || '')}.`;
      if (!expected) throw new Failure(`${what}: the page says ${shown.kind}: ${shown.text}; varscript says ${native.status}: ${JSON.stringify(native.facts)}`);
      await expectLastScreen(s, native);
      await expectStorageUnmounted(s);
    }
    await s.checkErrors();
  },

  // A phone held sideways (Chromium's touch emulation, 844 x 390): the game
  // played by touch alone. The on-screen keys pass the title and the notice,
  // the picture is a touchpad: drags take the cursor to PLAY VARMIX and
  // onto VARMIX's column, taps click there and score, a two-finger tap takes
  // a Time Out; full screen fills the screen's height with the keys beside
  // the picture; the switch to direct mode is remembered.
  async touch(s) {
    await s.open('index.html');
    await s.expect('title', titleCells);
    await s.writeDataFile('OPTIONS.DAT', '1,18000\r\n');
    await s.page.reload();
    await s.expect('title-after-reload', titleCells);
    const mode = await s.page.locator('#touch-mode').textContent();
    if (mode !== 'Touch: touchpad') throw new Failure(`a touch screen starts with ${JSON.stringify(mode)}`);
    await s.tapKey('SPACE');
    await s.tapKey('SPACE');
    await s.expect('notice', notice);
    await s.tapKey('SPACE');
    // The program places its cursor on the menu's first line; the touchpad goes on from there.
    await s.expect('options-menu', [...optionsMenu, ...cursorOver(4, 25, 0, 15, 0)]);
    await s.until('the touchpad on the placed cursor', () => varmixPage.touchpadCell.row === 4 && varmixPage.touchpadCell.column === 25);
    await s.tap(await s.cellPoint(12, 40));  // a tap on nothing, then one more drag
    await s.dragCursorTo(19, 29);
    await s.expect('cursor-on-play', cursorOver(19, 29, 0xfb, 15, 0));
    await s.tap(await s.cellPoint(5, 70));  // a tap anywhere clicks where the cursor is
    await s.expect('playfield', [...text(2, 32, 'TIME OUTS REMAINING:', 0, 7), ...text(2, 54, '5', 4, 7)]);
    // Full screen: the picture as high as the screen, the keys beside it.
    const fullScreen = await s.page.locator('#full-screen').boundingBox();
    await s.tap({ x: fullScreen.x + fullScreen.width / 2, y: fullScreen.y + fullScreen.height / 2 });
    await s.until('full screen', () => document.fullscreenElement !== null);
    const screen = await s.settledBox('#screen');
    const keys = await s.page.locator('#touch-keys').boundingBox();
    if (Math.abs(screen.height - 390) > 1 || Math.abs(screen.width - 624) > 1)
      throw new Failure(`in full screen the picture is ${screen.width} x ${screen.height}, not 624 x 390`);
    if (keys.x < screen.x + screen.width || keys.x + keys.width > 844 || keys.y < 0 || keys.y + keys.height > 390)
      throw new Failure(`in full screen the keys are at ${JSON.stringify(keys)}, not beside the picture ${JSON.stringify(screen)}`);
    await s.expect('full-screen', []);
    // Zaps, as a player leads a moving target: VARMIX goes one cell to the
    // right at every step, so the cursor is dragged a few cells ahead of him
    // in his lane (further after he got there first), and a tap clicks as he
    // arrives.
    let zapped = null;
    let taps = 0;
    let lead = 3;
    const deadline = Date.now() + 60000;
    while (!zapped && Date.now() < deadline) {
      const seen = await findVarmix(s);
      if (!seen || seen.cell + lead > 18) {
        await s.page.waitForTimeout(50);
        continue;
      }
      const ahead = seen.cell + lead;
      await s.dragCursorTo(seen.row, 4 * ahead + 5);
      let arrived = false;
      for (const waitUntil = Date.now() + 5000; Date.now() < waitUntil;) {
        if (await varmixUnderCursor(s, seen.row, ahead)) {
          arrived = true;
          break;
        }
        const now = await findVarmix(s);
        if (now && (now.row !== seen.row || now.cell > ahead)) break;
        await s.page.waitForTimeout(10);
      }
      if (!arrived) {
        lead = Math.min(lead + 1, 8);
        continue;
      }
      await s.tap(await s.cellPoint(24, 40));
      taps += 1;
      const points = pictured(zapPointsOfCell[ahead]);
      const scored = Date.now() + 1500;
      while (!zapped && Date.now() < scored) {
        if (await s.shows(text(2, 68, points, 4, 7))) zapped = points;
        else await s.page.waitForTimeout(50);
      }
    }
    if (!zapped) throw new Failure(`no tap on VARMIX raised the score (${taps} taps)`);
    console.log(`a zap by touch scored after ${taps} taps`);
    await s.expect('zapped', text(2, 68, zapped, 4, 7));
    await s.tap(await s.cellPoint(13, 40), 2);
    await s.expect('time-out', text(2, 54, '4', 4, 7));
    await s.tapKey('ESC');
    await s.expect('the-end', [...computerCells(), ...text(7, 32, '   T H E   E N D   ', 15, 4)], 20000);
    await s.tapKey('SPACE');
    await s.expectEnded('ended', 'The game has ended.');
    // The switch to direct mode outlives a reload.
    await s.page.evaluate(() => document.exitFullscreen());
    const switchBox = await s.settledBox('#touch-mode');
    await s.tap({ x: switchBox.x + switchBox.width / 2, y: switchBox.y + switchBox.height / 2 });
    const switched = () => s.page.locator('#touch-mode').textContent();
    await s.page.waitForFunction(() => document.getElementById('touch-mode').textContent === 'Touch: direct',
      undefined, { timeout: 5000 }).catch(() => {});
    if (await switched() !== 'Touch: direct')
      throw new Failure(`tapped at ${JSON.stringify(switchBox)}, the switch reads ${JSON.stringify(await switched())}`);
    await s.page.reload();
    await s.expect('title-direct', titleCells);
    const kept = await s.page.locator('#touch-mode').textContent();
    if (kept !== 'Touch: direct') throw new Failure(`after a reload the switch reads ${JSON.stringify(kept)}`);

    // Watching on the phone: the keys that could not reach the program are
    // gone, and the controls and the verdict are in view under the picture.
    const { game } = recordNatively(s);
    const watched = await watchFrom(s, 'index.html', readFileSync(game), 8);
    await s.expect('watched', []);
    if (watched.kind !== 'whole') throw new Failure(`watching on the phone: ${watched.kind}: ${watched.text}`);
    for (const selector of ['#touch-keys', '#touch-mode'])
      if (await s.page.locator(selector).isVisible()) throw new Failure(`watching on the phone shows ${selector}`);
    for (const selector of ['#watch-bar', '#replay-verdict']) {
      const box = await s.page.locator(selector).boundingBox();
      if (!box || box.y < 0 || box.y + box.height > 390) throw new Failure(`watching on the phone, ${selector} is at ${JSON.stringify(box)}, out of view`);
    }
    await s.checkErrors();
  },

  // No network needed: after one visit both pages start offline from the
  // service worker's cache, and a game starts. A second build served at the
  // same address replaces the first once its pages are closed, never mixing
  // the two: until then a reload is served the first build whole. The
  // folder is a copy, so that the second build can be made by changing a
  // page and writing its worker as the build does.
  async offline(s) {
    await s.open('index.html');
    await s.expect('title', titleCells);
    // Every file of the folder but the worker itself.
    const folderFiles = readdirSync(s.folder, { withFileTypes: true })
      .filter((entry) => entry.isFile() && entry.name !== 'service-worker.js').length;
    const first = await s.until('the offline copy', async (folderFiles) => {
      const registration = await navigator.serviceWorker.ready;
      const names = await caches.keys();
      if (names.length !== 1) return null;
      const kept = await (await caches.open(names[0])).keys();
      return kept.length === folderFiles && registration.active ? names[0] : null;
    }, 30000, folderFiles);
    await s.page.context().setOffline(true);
    for (const page of ['guide.html', 'index.html']) {
      const answer = await s.tab.evaluate((page) => fetch(page).then((r) => r.status).catch(() => 'no answer'), page);
      if (answer !== 200) throw new Failure(`offline, ${page} is answered ${answer}`);
    }
    await s.tab.reload();
    await s.expect('offline-title', titleCells);
    await titleToPlayfield(s, 'offline-');
    await s.open('guide.html');
    await s.expect('offline-guide', text(22, 20, 'C = TO CONTINUE   - OR -   X = EXIT TO DOS', 0, 7));
    await s.page.context().setOffline(false);

    // The second build: another title on the game's page, a new worker.
    const index = join(s.folder, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>VARMIX</title>', '<title>VARMIX again</title>'));
    const cmake = process.env.VARMIX_CMAKE || 'cmake';
    const written = spawnSync(cmake, [`-DDIR=${s.folder}`, `-DTEMPLATE=${join(root, 'platform/web/site/service-worker.js.in')}`,
      '-P', join(root, 'platform/web/offline.cmake')], { encoding: 'utf8' });
    if (written.status !== 0) throw new Failure(`the second build's worker: ${written.stderr}`);
    await s.open('index.html');
    await s.expect('first-build-while-open', titleCells);
    if (await s.tab.title() !== 'VARMIX') throw new Failure(`the open first build shows ${await s.tab.title()}`);
    // The new worker waits for the old build's pages to close.
    await s.until('the second build waiting', async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return registration && registration.waiting !== null;
    }, 30000);
    // The next visit, once the old page is closed, is the second build whole.
    let title = null;
    for (let visit = 0; visit < 20 && title !== 'VARMIX again'; ++visit) {
      const next = await s.tab.sibling();
      await s.tab.close();
      await new Promise((done) => setTimeout(done, 250));
      s.tab = next;
      await s.open('index.html');
      title = await s.tab.title();
    }
    if (title !== 'VARMIX again') throw new Failure(`the next visit shows ${title}, not the second build`);
    await s.expect('second-build', titleCells);
    const second = await s.until('the first build\'s cache removed', async () => {
      const names = await caches.keys();
      return names.length === 1 ? names[0] : null;
    }, 30000);
    if (second === first) throw new Failure(`the cache is still ${first}`);
    await s.checkErrors();
  },

  // Sound: silent until the first gesture; after a click the audio output
  // runs and what it plays of the synthesiser's tune is not silence.
  async sound(s) {
    await s.open('index.html');
    await s.expect('title', titleCells);
    const before = await s.tab.evaluate(() => varmixPage.audioState);
    if (before !== 'none') throw new Failure(`audio before any gesture: ${before}`);
    await s.click(12, 40);
    await s.until('the audio output running', () => varmixPage.audioState === 'running');
    // Every engine tested has audio worklets: the samples are played on the
    // audio thread, and the peak below is of what the worklet played.
    const path = await s.until('the audio path chosen', () => varmixPage.audioPath !== 'starting' && varmixPage.audioPath);
    if (path !== 'worklet') throw new Failure(`the samples reach the output through ${path}, not an audio worklet`);
    await s.tab.evaluate(() => varmixPage.takeAudioPeak());
    await s.key('Space');  // the title's second stage plays its tune
    const peak = await s.until('a tone in the audio output', () => {
      const p = varmixPage.takeAudioPeak();
      return p > 0.05 ? p : 0;
    });
    if (!(peak <= 1)) throw new Failure(`the audio output clips: peak ${peak}`);
    await s.checkErrors();
  },
};

// Scenarios that need more of the driver than every engine's offers (form
// filling, files for an input, answers in place of the server's, navigation
// and touch emulation: playwright's), or a script run before the page's own.
const chromiumOnly = new Set(['hall', 'queued', 'refused', 'watch', 'touch', 'offline']);

// A copy of the web folder in `work`, which a scenario may change.
function folderCopy(work) {
  const copy = join(work, 'web');
  cpSync(webFolder, copy, { recursive: true });
  return copy;
}

async function runScenario(engine, engineName, scenario, shots, glyphs, varscript, recorder) {
  // The hall scenario's pages are served by a hall of fame with an empty
  // database of its own, under /play/. Each scenario has a server of its own,
  // so an origin and storage of its own.
  const work = mkdtempSync(join(tmpdir(), 'varmix-web-e2e-'));
  const { server, url } = scenario === 'hall' || scenario === 'queued'
    ? await startHall(process.env.VARMIX_HALL, join(work, 'hall.sqlite'), scenario === 'queued' ? ['--wait', '0'] : [])
      .then((hall) => ({ ...hall, url: `${hall.url}play/` }))
    : await startServer(scenario === 'offline' || scenario === 'watching' ? folderCopy(work) : webFolder);
  try {
    // The touch scenario is a phone held sideways. In Chromium only the
    // offline scenario lets the pages' service worker answer, so that the
    // others' requests are the network's (and the tests' own routes).
    const tab = await engine.newTab({
      ...(scenario === 'touch'
        ? { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true }
        : { viewport: { width: 1360, height: 960 } }),
      serviceWorkers: scenario === 'offline' ? 'allow' : 'block',
    });
    const name = engineName === 'chromium' ? scenario : `${engineName}-${scenario}`;
    const session = new Session(tab, url, shots, name, glyphs, varscript);
    // A tab of another browser profile (its own storage) with the same view.
    session.newTab = () => engine.newTab({ viewport: { width: 1360, height: 960 }, serviceWorkers: 'block' });
    session.recorder = recorder;
    session.folder = join(work, 'web');
    await scenarios[scenario](session);
    console.log(`${name}: passed`);
    return true;
  } catch (error) {
    if (!(error instanceof Failure)) throw error;
    console.log(`${engineName} ${scenario}: FAILED: ${error.message}`);
    return false;
  } finally {
    server.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
}

async function main() {
  const args = process.argv.slice(2);
  let engineName = 'chromium';
  if (args[0] === '--engine') [, engineName] = args.splice(0, 2);
  const [list, shots, varscript, recorder] = args;
  const wanted = (list || '').split(',');
  const usable = Object.keys(scenarios).filter((name) => engineName === 'chromium' || !chromiumOnly.has(name));
  if (!engineNames.includes(engineName) || !wanted.every((name) => usable.includes(name)) || !shots || !varscript) {
    console.error(`usage: web_e2e.mjs [--engine {${engineNames.join('|')}}] SCENARIO[,SCENARIO...] SHOTS_FOLDER VARSCRIPT [RECORDINGS_MAKER]`);
    console.error(`scenarios in ${engineName}: ${usable.join(' ')}`);
    return 2;
  }
  const missing = webFolderProblem();
  if (missing) {
    console.log(`FAILED: ${missing}`);
    return 1;
  }
  const ci = process.env.CI === 'true' || process.env.CI === '1';
  const { engine, problem } = await openEngine(engineName);
  if (problem) {
    // Outside CI a machine without the browser skips; CI must never pass without it.
    console.log(`${ci ? 'FAILED' : 'skipped'}: ${engineName}: ${problem}`);
    return ci ? 1 : skipped;
  }
  mkdirSync(shots, { recursive: true });
  const glyphs = readGlyphs();
  let failed = 0;
  try {
    for (const scenario of wanted) {
      if (!(await runScenario(engine, engineName, scenario, shots, glyphs, varscript, recorder))) failed += 1;
    }
  } finally {
    await engine.close();
  }
  console.log(failed === 0 ? 'passed' : `FAILED: ${failed} of ${wanted.length} scenarios in ${engineName}`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();
