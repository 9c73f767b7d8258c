// scripts/serve-web as a user meets it: the ports it takes, and the words
// of its refusals (a method it does not serve, an address too long).
//
// usage: node serve_test.js
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const script = path.join(__dirname, '..', '..', 'scripts', 'serve-web');
const { serve_folder, read_port } = require(script);

let failed = 0;
function check(name, condition, detail) {
  console.log((condition ? 'ok - ' : 'FAILED - ') + name + (condition || detail === undefined ? '' : ': ' + detail));
  if (!condition) ++failed;
}

// One request on the loopback: its status, headers and body.
function request(port, method, address) {
  return new Promise((resolve, reject) => {
    const sent = http.request({ host: '127.0.0.1', port, method, path: address }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

async function main() {
  for (const [text, port] of [['0', 0], ['1', 1], ['8000', 8000], ['65535', 65535]]) {
    check('the port ' + JSON.stringify(text) + ' is taken', read_port(text) === port, read_port(text));
  }
  for (const text of ['', '-0', '1e3', '0x4a00', '18878.0', '65536', '080', ' 80', '80 ', '+80', '8O']) {
    check('the port ' + JSON.stringify(text) + ' is refused', read_port(text) === null, read_port(text));
  }
  for (const args of [['-0'], ['1e3'], ['80', '81']]) {
    let status = 0;
    let said = '';
    try {
      execFileSync(process.execPath, [script, ...args], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 10000 });
    } catch (error) {
      status = error.status;
      said = String(error.stderr);
    }
    check('serve-web ' + args.join(' ') + ' ends with 2 and its usage', status === 2 && /usage: scripts\/serve-web/.test(said),
      status + ': ' + said);
  }

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
  fs.writeFileSync(path.join(folder, 'index.html'), '<!doctype html>\n');
  const server = await serve_folder(folder, 0);
  const port = server.address().port;
  try {
    const page = await request(port, 'GET', '/');
    check('the page is served', page.status === 200 && page.body === '<!doctype html>\n', page.status);
    const posted = await request(port, 'POST', '/');
    check('405 says which methods are allowed, and why in its body',
      posted.status === 405 && posted.headers.allow === 'GET, HEAD' && /GET and HEAD/.test(posted.body),
      posted.status + ' ' + JSON.stringify(posted.headers.allow) + ' ' + JSON.stringify(posted.body));
    const long = await request(port, 'GET', '/?at=' + 'a'.repeat(17 * 1024));
    check('an address over 16 KB is answered 431 with a body saying why',
      long.status === 431 && /larger than 16 KB/.test(long.body), long.status + ' ' + JSON.stringify(long.body));
    const after = await request(port, 'GET', '/');
    check('the server goes on serving after it', after.status === 200, after.status);
  } finally {
    server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
