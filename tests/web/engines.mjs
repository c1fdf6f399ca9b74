// One way to drive a page in each of the three browser engines the pages are
// tested in, so that a scenario is written once:
//
//   chromium  Debian's chromium through playwright-core (CDP), headless
//   firefox   Debian's firefox-esr through puppeteer-core over WebDriver BiDi, headless
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (WebDriver classic) and
//             selenium-webdriver; it needs an X display (xvfb-run -a), it has no headless mode
//
// No driver downloads a browser. openEngine(name) gives an engine, or the
// reason it cannot be had: { engine } or { problem }. An engine opens tabs
// (newTab({ viewport }), in Chromium any of playwright's context options),
// each in a profile of its own where the engine can (chromium, firefox);
// a tab offers the same few things in every engine:
//
//   goto(url) reload() title() evaluate(fn, arg) pause(ms) screenshot(path) resize(viewport)
//   click(x, y, button) press(key) box(selector) text(selector) visible(selector)
//   clickElement(selector) download(selector) errors() sibling() close()
//
// Keys are named 'Space', 'Escape' or by the character they type.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, loadChromium } from './browser.mjs';

export const engineNames = ['chromium', 'firefox', 'webkit'];

const firefoxPath = process.env.VARMIX_FIREFOX || '/usr/bin/firefox-esr';
const webkitDriverPath = process.env.VARMIX_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const miniBrowserPath = process.env.VARMIX_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const nullCardClock = join(dirname(fileURLToPath(import.meta.url)), 'null-card.mjs');

const sleep = (millis) => new Promise((done) => setTimeout(done, millis));

// In the page: whether `selector` is shown, its box and its text.
function describe(selector) {
  const element = document.querySelector(selector);
  if (!element) return null;
  const box = element.getBoundingClientRect();
  const style = getComputedStyle(element);
  return {
    box: { x: box.x, y: box.y, width: box.width, height: box.height },
    visible: box.width > 0 && box.height > 0 && style.visibility !== 'hidden',
    text: element.textContent,
  };
}

// In the page: from now on a download link the page clicks hands its file to
// the test (window.varmixTestDownloads) instead of the browser's downloads.
// Drivers without a download API use it; the page's own code runs unchanged.
function catchDownloads() {
  if (window.varmixTestDownloads) return;
  window.varmixTestDownloads = [];
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    const url = createObjectURL.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    const blob = blobs.get(this.href);
    if (!this.download || !blob) return click.call(this);
    const name = this.download;
    window.varmixTestDownloads.push(blob.arrayBuffer().then((bytes) => ({ name, bytes: Array.from(new Uint8Array(bytes)) })));
    return undefined;
  };
}

// A script run in the page by `run`, run again when the page was loading
// itself anew (its own reload, as its Start again button does): each driver
// says so in its own words, `cutShort`.
async function runAcrossLoads(run, cutShort) {
  for (let tries = 0; ; ++tries) {
    try {
      return await run();
    } catch (error) {
      if (tries === 20 || !cutShort.test(error.message)) throw error;
      await sleep(100);
    }
  }
}

// page.evaluate of playwright and puppeteer, across the page's own reloads.
function evaluateAcrossLoads(page, fn, arg) {
  return runAcrossLoads(() => page.evaluate(fn, arg), /context was destroyed|navigat|Execution context/i);
}

// The parts every engine's tab shares, on top of goto/evaluate/click/press.
class Tab {
  async box(selector) {
    const found = await this.evaluate(describe, selector);
    return found && found.box;
  }

  async text(selector) {
    const found = await this.evaluate(describe, selector);
    return found && found.text;
  }

  async visible(selector) {
    const found = await this.evaluate(describe, selector);
    return Boolean(found && found.visible);
  }

  async count(selector) {
    return this.evaluate((selector) => document.querySelectorAll(selector).length, selector);
  }

  // A left click in the middle of the element, as a player's.
  async clickElement(selector) {
    const box = await this.box(selector);
    if (!box) throw new Error(`no ${selector} to click`);
    await this.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  pause(millis) {
    return sleep(millis);
  }

  // The file the page saves when `selector` is clicked: { name, bytes }.
  async download(selector) {
    await this.evaluate(catchDownloads);
    await this.clickElement(selector);
    const deadline = Date.now() + 10000;
    while (!(await this.evaluate(() => window.varmixTestDownloads.length > 0))) {
      if (Date.now() > deadline) throw new Error(`clicking ${selector} saved no file`);
      await sleep(50);
    }
    const file = await this.evaluate(() => window.varmixTestDownloads.shift());
    return { name: file.name, bytes: Buffer.from(file.bytes) };
  }
}

// ---- Chromium and Firefox: playwright's and puppeteer's pages, which
// answer alike.

class PageTab extends Tab {
  constructor(page) {
    super();
    this.page = page;
    this.seen = [];
    page.on('pageerror', (error) => this.seen.push(error.message));
    page.on('console', (message) => {
      if (/Content.Security.Policy/i.test(message.text())) this.seen.push(message.text());
    });
  }

  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  title() { return this.page.title(); }
  evaluate(fn, arg) { return evaluateAcrossLoads(this.page, fn, arg); }
  screenshot(path) { return this.page.screenshot({ path }); }

  async click(x, y, button = 'left') {
    await this.page.mouse.move(x, y);
    await this.page.mouse.click(x, y, { button });
  }

  press(key) { return this.page.keyboard.press(key); }
  errors() { return this.seen; }
  close() { return this.page.close(); }
}

// Chromium: playwright-core, whose own downloads are taken.
class ChromiumTab extends PageTab {
  addInitScript(fn) { return this.page.addInitScript(fn); }
  resize(viewport) { return this.page.setViewportSize(viewport); }

  async download(selector) {
    const [download] = await Promise.all([this.page.waitForEvent('download', { timeout: 10000 }), this.clickElement(selector)]);
    const path = await download.path();
    return { name: download.suggestedFilename(), bytes: readFileSync(path) };
  }

  async sibling() { return new ChromiumTab(await this.page.context().newPage()); }
}

class ChromiumEngine {
  constructor(browser) { this.browser = browser; }

  async newTab(view) {
    const context = await this.browser.newContext(view);
    return new ChromiumTab(await context.newPage());
  }

  close() { return this.browser.close(); }
}

// Firefox: puppeteer-core over WebDriver BiDi.
class FirefoxTab extends PageTab {
  addInitScript(fn) { return this.page.evaluateOnNewDocument(fn); }
  resize(viewport) { return this.page.setViewport(viewport); }

  // BiDi names the space bar by the character it types.
  press(key) { return super.press(key === 'Space' ? ' ' : key); }

  async sibling() {
    const page = await this.page.browserContext().newPage();
    await page.setViewport(this.page.viewport());
    return new FirefoxTab(page);
  }
}

class FirefoxEngine {
  constructor(browser, audio) { Object.assign(this, { browser, audio }); }

  async newTab({ viewport }) {
    const context = await this.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    return new FirefoxTab(page);
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      rmSync(this.audio, { recursive: true, force: true });
    }
  }
}

// ---- WebKitGTK: selenium-webdriver and WebKitWebDriver. One profile for
// all its windows; WebDriver classic reports no page errors, so the
// page's errors are gathered by listeners set after each load.

function listenForErrors() {
  if (window.varmixTestErrors) return;
  window.varmixTestErrors = [];
  addEventListener('error', (event) => window.varmixTestErrors.push(event.message));
  addEventListener('unhandledrejection', (event) => window.varmixTestErrors.push(String(event.reason)));
  document.addEventListener('securitypolicyviolation', (event) => window.varmixTestErrors.push(`Content Security Policy: ${event.violatedDirective}`));
}

class WebKitTab extends Tab {
  constructor(engine, handle) {
    super();
    Object.assign(this, { engine, handle, seen: [] });
  }

  get driver() { return this.engine.driver; }

  // Commands go to the current tab: make it this one.
  async use() {
    if (this.engine.current !== this.handle) {
      await this.driver.switchTo().window(this.handle);
      this.engine.current = this.handle;
    }
  }

  async gather() {
    const errors = await this.evaluate(() => window.varmixTestErrors || []).catch(() => []);
    this.seen.push(...errors);
  }

  async goto(url) {
    await this.use();
    await this.driver.get(url);
    await this.evaluate(listenForErrors);
  }

  async reload() {
    await this.gather();
    await this.driver.navigate().refresh();
    await this.evaluate(listenForErrors);
  }

  async title() {
    await this.use();
    return this.driver.getTitle();
  }

  async evaluate(fn, arg) {
    await this.use();
    // A returned promise is waited for by the driver.
    return runAcrossLoads(
      () => this.driver.executeScript(`return (${fn}).apply(null, arguments);`, arg === undefined ? null : arg),
      /before the unload event/i);
  }

  async screenshot(path) {
    await this.use();
    writeFileSync(path, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
  }

  // WebKitWebDriver's own right button is pressed for good once the page has
  // taken its context menu (no release ever reaches the page), so that button
  // is clicked with the X server's pointer, as a player's mouse would.
  async click(x, y, button = 'left') {
    await this.use();
    const { Button, Origin } = this.engine.selenium;
    await this.driver.actions().move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }).perform();
    if (button === 'right') {
      // The window's frame and bars lie above and around the page.
      const at = await this.evaluate(([x, y]) => [screenX + (outerWidth - innerWidth) / 2 + x,
        screenY + outerHeight - innerHeight + y], [x, y]);
      const xdotool = spawnSync('xdotool', ['mousemove', '--sync', String(Math.round(at[0])), String(Math.round(at[1])), 'click', '3']);
      if (xdotool.status !== 0) throw new Error(`xdotool could not click: ${xdotool.error || xdotool.stderr}`);
      return;
    }
    const which = { left: Button.LEFT, middle: Button.MIDDLE }[button];
    await this.driver.actions().press(which).release(which).perform();
  }

  async press(key) {
    await this.use();
    const { Key } = this.engine.selenium;
    await this.driver.actions().sendKeys({ Space: Key.SPACE, Escape: Key.ESCAPE }[key] || key).perform();
  }

  async resize(viewport) {
    await this.use();
    await this.engine.resize(viewport);
  }

  async errors() {
    await this.gather();
    // A page that reloaded itself listens again from now on.
    await this.evaluate(() => { if (window.varmixTestErrors) window.varmixTestErrors.length = 0; });
    await this.evaluate(listenForErrors);
    return this.seen;
  }

  async sibling() {
    await this.use();
    // A window, not a tab: a tab in the background is never painted, and
    // the driver's screenshot of it waits for good.
    await this.driver.switchTo().newWindow('window');
    const handle = await this.driver.getWindowHandle();
    this.engine.current = handle;
    return new WebKitTab(this.engine, handle);
  }

  async close() {
    await this.use();
    await this.driver.close();
    const [left] = await this.driver.getAllWindowHandles();
    await this.driver.switchTo().window(left);
    this.engine.current = left;
  }
}

class WebKitEngine {
  constructor(selenium, driver, server) {
    Object.assign(this, { selenium, driver, server, current: null });
  }

  // The window's one tab, sized so that its page sees `viewport`; a blank
  // page between scenarios (each serves from an origin of its own).
  async newTab({ viewport }) {
    const handle = await this.driver.getWindowHandle();
    this.current = handle;
    await this.driver.get('about:blank');
    await this.resize(viewport);
    return new WebKitTab(this, handle);
  }

  // The current window, sized so that its page sees `viewport`. The window's
  // frame is learnt from the difference of its outer and inner sizes, and the
  // page hears of a new size a while after setRect returns (longer on a busy
  // machine), so each step waits until the page's size has changed and holds
  // still before the next is measured; a step measured too early would size
  // the window by the old frame and overshoot.
  async resize(viewport) {
    const window = this.driver.manage().window();
    const inner = async () => JSON.stringify(await this.driver.executeScript('return [innerWidth, innerHeight];'));
    const wanted = JSON.stringify([viewport.width, viewport.height]);
    const deadline = Date.now() + 10000;
    for (let seen = await inner(); seen !== wanted && Date.now() < deadline;) {
      const [width, height] = JSON.parse(seen);
      const outer = await window.getRect();
      await window.setRect({ width: outer.width + viewport.width - width, height: outer.height + viewport.height - height });
      for (let before = seen; Date.now() < deadline; before = seen) {
        await sleep(100);
        seen = await inner();
        if (seen === before && seen !== JSON.stringify([width, height])) break;
      }
    }
    // A size not reached is reported by the caller's wait for it.
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      this.server.kill('SIGTERM');
    }
  }
}

function freePort() {
  return new Promise((resolvePromise, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePromise(port));
    });
  });
}

async function openWebKit() {
  if (!existsSync(webkitDriverPath)) return { problem: `no WebKitWebDriver at ${webkitDriverPath} (install Debian's webkit2gtk-driver)` };
  if (!existsSync(miniBrowserPath)) return { problem: `no MiniBrowser at ${miniBrowserPath} (install Debian's webkit2gtk-driver)` };
  if (!process.env.DISPLAY) return { problem: 'WebKitGTK needs an X display (run under xvfb-run -a)' };
  if (spawnSync('xdotool', ['version']).status !== 0) return { problem: 'no xdotool (install Debian\'s xdotool)' };
  let selenium;
  try {
    selenium = await import('selenium-webdriver');
  } catch {
    return { problem: 'selenium-webdriver is not installed (scripts/install-deps --test runs npm ci in tests/web)' };
  }
  const port = await freePort();
  const server = spawn(webkitDriverPath, [`--port=${port}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  const address = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; ++tries) {
    try {
      if ((await fetch(`${address}/status`)).ok) break;
    } catch {
      // not listening yet
    }
    if (tries === 100) {
      server.kill('SIGTERM');
      return { problem: 'WebKitWebDriver did not start' };
    }
    await sleep(100);
  }
  try {
    const driver = await new selenium.Builder().usingServer(address).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowserPath, args: ['--automation'] },
    }).build();
    // A page that stops answering fails its scenario instead of hanging it.
    await driver.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
    return { engine: new WebKitEngine(selenium, driver, server) };
  } catch (error) {
    server.kill('SIGTERM');
    throw error;
  }
}

async function openFirefox() {
  if (!existsSync(firefoxPath)) return { problem: `no browser at ${firefoxPath} (install Debian's firefox-esr)` };
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch {
    return { problem: 'puppeteer-core is not installed (scripts/install-deps --test runs npm ci in tests/web)' };
  }
  // Firefox plays through ALSA into a sound card of the test's own, as the
  // machine may have neither a sound server nor a card, without which its
  // audio output never runs: a card of two channels that takes the samples at
  // the pace of a real one (null-card.mjs) and sounds none. The page's own
  // process plays them, unsandboxed so that it may start the card's clock;
  // through Firefox's separate audio process the card's channels are not
  // always found and the output then never starts.
  // Firefox opens it with two channels of 32-bit samples at 44.1 kHz.
  const bytesPerSecond = 44100 * 2 * 4;
  const audio = mkdtempSync(join(tmpdir(), 'varmix-firefox-audio-'));
  writeFileSync(join(audio, 'asound.conf'), `pcm.!default { type file format raw file "|exec '${process.execPath}' '${nullCardClock}' ${bytesPerSecond}"
  slave.pcm { type multi slaves.card { pcm { type null } channels 2 } bindings.0 { slave card channel 0 } bindings.1 { slave card channel 1 } } }
`);
  try {
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firefoxPath, headless: true,
      // Nothing fetched by the browser itself, no first-run pages.
      extraPrefsFirefox: { 'network.captive-portal-service.enabled': false, 'app.update.enabled': false,
        'browser.safebrowsing.downloads.remote.enabled': false, 'media.autoplay.default': 0,
        'media.cubeb.backend': 'alsa', 'media.cubeb.sandbox': false },
      env: { ...process.env, TMPDIR: tmpdir(), ALSA_CONFIG_PATH: join(audio, 'asound.conf'), MOZ_DISABLE_CONTENT_SANDBOX: '1' },
    });
    return { engine: new FirefoxEngine(browser, audio) };
  } catch (error) {
    rmSync(audio, { recursive: true, force: true });
    throw error;
  }
}

async function openChromium() {
  const { chromium, problem } = await loadChromium();
  if (problem) return { problem };
  return { engine: new ChromiumEngine(await launchBrowser(chromium)) };
}

export function openEngine(name) {
  return { chromium: openChromium, firefox: openFirefox, webkit: openWebKit }[name]();
}

