// An OAuth 2.0 server for the sign-in tests: oauth2-mock-server (a real implementation
// that checks the PKCE verifier) with its authorize and token endpoints at "/oauth/authorize"
// and "/oauth/token", plus "/oauth/ping", which accepts the access tokens it issued.
//
//   node server.mjs <folder of the oauth2-mock-server package>
// prints {"port": N} on one line once it listens on 127.0.0.1, and runs until killed.

import { readFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const packageDir = process.argv[2];
const manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
const { OAuth2Issuer, OAuth2Service } = await import(pathToFileURL(join(packageDir, manifest.main)).href);

const issuer = new OAuth2Issuer();
await issuer.keys.generate('RS256');
const service = new OAuth2Service(issuer, { authorize: '/oauth/authorize', token: '/oauth/token' });

const issued = new Set();
service.on('beforeResponse', (response) => {
  if (response.statusCode === 200 && response.body.access_token) issued.add(response.body.access_token);
});

const server = http.createServer((req, res) => {
  const path = req.url.split('?')[0];
  if (path === '/oauth/ping' && req.method === 'POST') {
    const authorization = req.headers.authorization ?? '';
    const token = authorization.startsWith('Bearer ') ? authorization.slice(7) : '';
    if (issued.has(token)) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ user: { name: 'John Doe', email: 'johndoe@example.com' } }));
    } else {
      res.writeHead(401, { 'Content-Type': 'application/json' });
      res.end('{"error":"invalid_token"}');
    }
    return;
  }
  service.requestHandler(req, res);
});

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  issuer.url = `http://127.0.0.1:${port}`;
  process.stdout.write(JSON.stringify({ port }) + '\n');
});
