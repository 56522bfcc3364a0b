// Serves a folder on the loopback address for the web player (scripts/web.sh): port 8000, or
// any free port when that one is taken. Only GET and HEAD of files inside the folder.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, resolve, sep } from 'node:path';

const folder = resolve(process.argv[2] || '.');
const preferredPort = Number(process.argv[3] || 8000);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

function fileFor(url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'vgaintro.html';
  const file = resolve(folder, `.${path}`);
  // Nothing outside the folder, whatever the request's dots and slashes say.
  if (file !== folder && !file.startsWith(folder + sep)) return null;
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

const server = createServer((request, response) => {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const file = fileFor(request.url);
  if (!file) {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-cache',
  });
  if (request.method === 'HEAD') {
    response.end();
  } else {
    createReadStream(file).pipe(response);
  }
});

server.once('listening', () => {
  console.log(`The web player: http://127.0.0.1:${server.address().port}/vgaintro.html`);
  console.log('Ctrl+C stops the server.');
});

function listen(port) {
  server.once('error', (error) => {
    if (error.code === 'EADDRINUSE' && port !== 0) {
      listen(0);
    } else {
      console.error(`serve: ${error.message}`);
      process.exit(1);
    }
  });
  server.listen(port, '127.0.0.1');
}
listen(preferredPort);
