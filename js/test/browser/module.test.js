// The package as an ES module in a browser: index.js imported from a local
// static server (loopback only) fetches dist/tkv.wasm beside it, and gives
// what it gives in Node.js, streams included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { readFileSync } from 'node:fs';
import * as tkv from '../../node.js';
import { launchChromium } from '../../scripts/chromium.mjs';
import { jsRoot, repoPath } from '../helpers.js';

const TYPES = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };
let server;
let origin;
let browser;

before(async () => {
  server = createServer(async (req, res) => {
    const path = req.url === '/' ? null : normalize(decodeURIComponent(req.url.split('?')[0]));
    try {
      if (!path) {
        res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>tkv module</title>');
        return;
      }
      if (path.includes('..')) throw new Error('outside');
      const body = await readFile(join(jsRoot, path));
      res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
  await browser.page.goto(`${origin}/`);
});

after(async () => {
  await browser?.close();
  server?.close();
});

test('index.js in the browser gives the results it gives in Node.js', async () => {
  const sample = [...readFileSync(repoPath('data/samples/sample.eucjp.txt'))];
  const got = await browser.page.evaluate(async (bytes) => {
    const tkv = await import('/index.js');
    const input = new Uint8Array(bytes);
    const stream = new tkv.ConvertStream({ to: 'UTF-16BE-BOM', lineEndings: 'CRLF' });
    const parts = [];
    const source = new Blob([input.subarray(0, 100), input.subarray(100)]).stream();
    for await (const chunk of source.pipeThrough(stream)) parts.push(...chunk);
    let strict = null;
    try {
      tkv.encode('①😀', { to: 'EUC-JP', errors: 'strict' });
    } catch (e) {
      strict = { name: e.name, code: e.code, record: e.record };
    }
    return {
      detected: tkv.detect(input),
      converted: [...tkv.convert(input, { to: 's', widenKatakana: true })],
      decoded: tkv.decode(input),
      streamed: parts,
      strict,
    };
  }, sample);
  const input = new Uint8Array(sample);
  assert.deepEqual(got.detected, tkv.detect(input));
  assert.deepEqual(got.converted, [...tkv.convert(input, { to: 's', widenKatakana: true })]);
  assert.equal(got.decoded, tkv.decode(input));
  assert.deepEqual(got.streamed, [...tkv.convert(input, { to: 'UTF-16BE-BOM', lineEndings: 'CRLF' })]);
  assert.deepEqual(got.strict, { name: 'TkvError', code: 'ECHAR', record: { count: 1, firstIndex: 0, lastIndex: 0, firstCode: 0x2460, lastCode: 0x2460 } });
});
