// `make web-serve`: the site on localhost, as any static server would serve it (no special
// headers). node serve.mjs FOLDER [PORT]; the tests start it with startServer(FOLDER, 0), and
// may name files in server.hidden ("show/005.bmp") that it then answers 404 as if they were gone.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.png': 'image/png' };

export function startServer(folder, port) {
  const root = path.resolve(folder);
  const hidden = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, name.endsWith('/') ? `${name}index.html` : name);
    if (hidden.has(path.relative(root, file))) {
      response.writeHead(404, { 'Content-Type': 'text/html' }).end('<!DOCTYPE html><title>404 Not Found</title><h1>Not Found</h1>\n');
      return;
    }
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' }).end(data);
    });
  });
  server.hidden = hidden;
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await startServer(process.argv[2] ?? '.', Number(process.argv[3] ?? 8070));
  console.log(`The show is at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends it)`);
}
