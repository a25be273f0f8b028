// What the browser tests and the benchmark share: the site served on
// 127.0.0.1 by a server of their own, and Chromium as playwright-core
// drives it, without any browser download.
import { execFileSync } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// The policy the README asks hosts to send (the page's <meta> holds the
// same, less what only a header can say).
export const CSP =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; " +
  "img-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; " +
  "frame-ancestors 'none'; require-trusted-types-for 'script'; trusted-types quintaro";

// Serves the folder root, as a static host does: each file with its type,
// an ETag, and 304 for a copy that is still good. Gives { url, close,
// requests, intercept }: requests lists each path asked and the bytes
// sent; intercept(path, response, request), where set, may answer a
// request itself (and gives true when it has).
export async function serve(root, { port = 0 } = {}) {
  const requests = [];
  const served = {};
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (served.intercept && (await served.intercept(name, response, request))) return;
    let file = path.join(root, path.normalize(name));
    let info;
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      info = await stat(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const etag = `"${info.size}-${info.mtimeMs}"`;
    if (request.headers['if-none-match'] === etag) {
      requests.push({ path: name, bytes: 0 });
      response.writeHead(304, { ETag: etag }).end();
      return;
    }
    requests.push({ path: name, bytes: info.size });
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: etag,
      'Content-Security-Policy': CSP,
      // Isolated, so that performance.now() counts in microseconds.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    });
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return Object.assign(served, {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  });
}

// Chromium from QUINTARO_CHROMIUM or PATH, headless, with nothing that
// would reach out to the network on its own.
export function launch() {
  const executablePath =
    process.env.QUINTARO_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
  return chromium.launch({
    executablePath,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
