// SPDX-License-Identifier: MIT
// Serves a folder on 127.0.0.1, as a static web host would, and prints its address.
// Usage: node tools/serve_site.mjs DIR [PORT]   (PORT 0 picks a free one)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A server for `root`. `route(path)` may serve a path from another one, or turn it away with
// 404 by giving null (the tests' missing file); `headers` go with every file (a test's
// content security policy).
export function siteServer(root, route = path => path, headers = {}) {
  const base = resolve(root);
  return createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    if (path.endsWith('/')) path += 'index.html';
    path = route(path);
    const file = path === null ? null : normalize(join(base, path));
    if (file === null || !file.startsWith(base + sep)) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': types[extname(file)] || 'application/octet-stream',
        'cache-control': 'no-store',
        ...headers,
      }).end(body);
    } catch {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
    }
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port = '8000'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node tools/serve_site.mjs DIR [PORT]');
    process.exit(2);
  }
  const server = siteServer(root);
  server.on('error', error => {
    console.error(`serve_site: ${error.message}`);
    process.exit(1);
  });
  server.listen(Number(port), '127.0.0.1', () => {
    console.log(`Kelmori is at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  });
}
