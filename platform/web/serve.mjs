// Serves the web folder on 127.0.0.1 for playing and testing:
//   node serve.mjs FOLDER [PORT]     (PORT 0 or none: a free port)
// It prints the address once it listens. Only files inside FOLDER are
// served; anything else is "not found".
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
  '.gz': 'application/octet-stream',
};

const folder = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 0);

async function fileFor(urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  let file = resolve(join(folder, path));
  if (file !== folder && !file.startsWith(folder + sep)) return null;
  try {
    if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
    return { file, bytes: await readFile(file) };
  } catch {
    return null;
  }
}

const server = createServer(async (request, response) => {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const found = await fileFor(request.url || '/');
  if (!found) {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[extname(found.file)] || 'application/octet-stream',
    'Content-Length': found.bytes.length,
    'Cache-Control': 'no-cache',
  });
  response.end(request.method === 'HEAD' ? undefined : found.bytes);
});

server.listen(port, '127.0.0.1', () => {
  console.log(`Serving ${folder} at http://127.0.0.1:${server.address().port}/`);
});
