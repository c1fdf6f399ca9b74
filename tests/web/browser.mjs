// Starting what the web tests and benchmarks drive: the folder's own server
// (platform/web/serve.mjs, what `make serve-web` runs) or the hall of fame on
// a free port, and
// Debian's Chromium through playwright-core, headless, with a new empty
// profile (playwright makes one for every launch) and nothing fetched from
// the network by the browser itself.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webFolder = process.env.VARMIX_WEB_DIR || join(root, 'build-web', 'web');
export const browserPath = process.env.VARMIX_CHROMIUM || '/usr/bin/chromium';

// playwright-core's chromium, or the reason it cannot be had.
export async function loadChromium() {
  const entry = join(root, 'tests', 'web', 'node_modules', 'playwright-core', 'index.mjs');
  if (!existsSync(entry)) return { problem: 'playwright-core is not installed (scripts/install-deps --test runs npm ci in tests/web)' };
  if (!existsSync(browserPath)) return { problem: `no browser at ${browserPath} (install Debian's chromium)` };
  const { chromium } = await import(pathToFileURL(entry).href);
  return { chromium };
}

// What is wrong with the web folder, or nothing.
export function webFolderProblem() {
  return existsSync(join(webFolder, 'index.html')) ? null : `${webFolder} has no pages: run make web`;
}

export function startServer(folder = webFolder) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn(process.execPath, [join(root, 'platform/web/serve.mjs'), folder, '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let output = '';
    const timer = setTimeout(() => reject(new Error('the server did not say its address')), 10000);
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) {
        clearTimeout(timer);
        resolvePromise({ server, url: found[0] });
      }
    });
    server.on('exit', (code) => reject(new Error(`the server ended with status ${code}`)));
  });
}

// The hall of fame (`hall`, the varmix-hall program) on a free port with the
// database `db`, this web folder under /play/ and `options` of serve's.
export function startHall(hall, db, options = []) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn(hall, ['serve', '--listen', '127.0.0.1:0', '--db', db, '--web', webFolder, ...options],
      { stdio: ['ignore', 'ignore', 'pipe'], env: { PATH: '/usr/bin:/bin' } });
    let output = '';
    const timer = setTimeout(() => reject(new Error(`varmix-hall did not start: ${output}`)), 10000);
    server.stderr.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/serving (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) {
        clearTimeout(timer);
        resolvePromise({ server, url: found[1] });
      }
    });
    server.on('exit', (code) => reject(new Error(`varmix-hall ended with status ${code}: ${output}`)));
  });
}

export function launchBrowser(chromium) {
  return chromium.launch({
    executablePath: browserPath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
