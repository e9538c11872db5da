// The web TransformStream and the Node.js Transform give what the one-shot
// conversion gives, however the input is cut into pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, createReadStream, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable, Writable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import * as tkv from '../node.js';
import { moduleMemorySize, openStreamConverter } from '../src/core.js';
import { repoPath } from './helpers.js';

const corpus = readFileSync(repoPath('tests/data/convert/corpus.utf8'));
const sjis = tkv.convert(corpus, { to: 'Shift_JIS-2004' });

// Cuts bytes into pieces of pseudo-random sizes (1 byte to 20 KB), so that
// characters and CR LF pairs are split across pieces.
function pieces(bytes, seed) {
  const out = [];
  let x = seed;
  for (let at = 0; at < bytes.length; ) {
    x = (x * 1103515245 + 12345) % 2 ** 31;
    const n = x % 7 === 0 ? 1 : 1 + (x % 20000);
    out.push(bytes.subarray(at, at + n));
    at += n;
  }
  return out;
}

const concat = (chunks) => new Uint8Array(Buffer.concat(chunks.map((c) => Buffer.from(c.buffer, c.byteOffset, c.byteLength))));

async function throughWebStream(chunks, options) {
  const stream = new tkv.ConvertStream(options);
  const source = new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(c);
      controller.close();
    },
  });
  const out = [];
  for await (const chunk of source.pipeThrough(stream)) out.push(chunk);
  return { output: concat(out), stream };
}

async function throughTransform(chunks, options) {
  const transform = new tkv.ConvertTransform(options);
  const out = [];
  await pipeline(
    Readable.from(chunks),
    transform,
    new Writable({
      write(chunk, _encoding, done) {
        out.push(chunk);
        done();
      },
    }),
  );
  return { output: concat(out), stream: transform };
}

const cases = [
  [corpus, { to: 'Shift_JIS', lineEndings: 'CRLF' }],
  [corpus, { from: 'UTF-8', to: 'UTF-16LE-BOM' }],
  [sjis, { to: 'u8', widenKatakana: true }],
  [sjis, { from: 's2', to: 'ISO-2022-JP-2004' }],
  [new Uint8Array(0), { to: 'u8' }],
];

for (const [name, run] of [['ConvertStream (web)', throughWebStream], ['ConvertTransform (Node.js)', throughTransform]]) {
  test(`${name}: the same output and record as convert(), for any cut of the input`, async () => {
    for (const [bytes, options] of cases) {
      const expected = tkv.convertWithRecord(bytes, options);
      for (const seed of [1, 2, 3]) {
        const { output, stream } = await run(pieces(bytes, seed), options);
        assert.deepEqual(output, expected.output, `${JSON.stringify(options)} seed ${seed}`);
        assert.deepEqual(stream.record, expected.record);
        assert.equal(stream.type, expected.type);
      }
    }
  });

  test(`${name}: failures end the stream with the error`, async () => {
    const strict = { from: 'u8', to: 's', errors: 'strict' };
    await assert.rejects(run(pieces(new TextEncoder().encode('a😀b'.repeat(100)), 1), strict), (e) => {
      assert.equal(e.code, 'ECHAR');
      assert.deepEqual([e.record.count, e.record.firstIndex], [1, 1]);
      return true;
    });
    await assert.rejects(run([Uint8Array.of(0x82, 0xa0), Uint8Array.of(0x82)], { from: 's', to: 'u8' }), { code: 'EUEXPEOD' });
    await assert.rejects(run([Uint8Array.of(0x82, 0xa0)], { to: 'u8' }), { code: 'EUNDECIDED' });
  });
}

test('streams: bad options fail when the stream is made', () => {
  assert.throws(() => new tkv.ConvertStream({ to: 'nope' }), RangeError);
  assert.throws(() => new tkv.ConvertTransform({}), TypeError);
  assert.throws(() => tkv.createConvertTransform({ to: 'u8', errors: 'loud' }), RangeError);
});

test('ConvertTransform reads a file stream and passes stream options on', async () => {
  const transform = tkv.createConvertTransform({ to: 'UTF-8', highWaterMark: 1024 });
  assert.equal(transform.writableHighWaterMark, 1024);
  const out = [];
  await pipeline(createReadStream(repoPath('data/samples/sample.sjis.txt'), { highWaterMark: 100 }), transform, async function* (source) {
    for await (const chunk of source) out.push(chunk);
  });
  assert.equal(Buffer.concat(out).toString(), tkv.decode(readFileSync(repoPath('data/samples/sample.sjis.txt'))));
});

test('a stream with a given input type converts 48 MiB in bounded memory', () => {
  const piece = sjis.subarray(0, 1 << 16);
  const cut = piece.lastIndexOf(0x0a) + 1; // whole lines, so pieces join cleanly
  const line = piece.subarray(0, cut);
  const expected = tkv.convert(line, { from: 's2', to: 'u8' });
  const converter = openStreamConverter({ from: 's2', to: 'u8' });
  const before = moduleMemorySize();
  let pushed = 0;
  let outputBytes = 0;
  let firstOutputAt = -1;
  while (pushed < 48 << 20) {
    const out = converter.push(line);
    pushed += line.length;
    if (out.length && firstOutputAt < 0) firstOutputAt = pushed;
    outputBytes += out.length;
  }
  outputBytes += converter.end().length;
  assert.equal(outputBytes, expected.length * (pushed / line.length));
  assert.equal(firstOutputAt, line.length, 'output comes with the first piece');
  assert.ok(moduleMemorySize() - before <= 4 << 20, `the module grew by ${(moduleMemorySize() - before) >> 20} MiB`);
  assert.equal(converter.record.count, 0);
});

// A fresh process, so that the module's memory shows what the stream
// takes: judged input past the spill budget goes to a temporary file in
// TMPDIR (unlinked at once, so a missing directory is what shows it).
function judgedStreamIn(tmpdir) {
  const script = `
    import * as tkv from ${JSON.stringify(new URL('../node.js', import.meta.url).href)};
    import { moduleMemorySize, openStreamConverter } from ${JSON.stringify(new URL('../src/core.js', import.meta.url).href)};
    import { createHash } from 'node:crypto';
    const line = tkv.encode('漢字かなカナ、判定される行。\\r\\n'.repeat(100), { to: 'EUC-JP' });
    const pieces = Math.ceil((24 << 20) / line.length);
    const stream = openStreamConverter({ to: 'UTF-8', lineEndings: 'LF' });
    const before = moduleMemorySize();
    const hash = createHash('sha256');
    try {
      for (let i = 0; i < pieces; i++) hash.update(stream.push(line));
      hash.update(stream.end());
    } catch (e) {
      console.log(JSON.stringify({ code: e.code }));
      process.exit(0);
    }
    const grown = moduleMemorySize() - before;
    const one = tkv.convert(line, { to: 'UTF-8', lineEndings: 'LF' });
    const whole = createHash('sha256');
    for (let i = 0; i < pieces; i++) whole.update(one);
    console.log(JSON.stringify({ grown, same: hash.digest('hex') === whole.digest('hex'), type: stream.type }));
  `;
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', script], { env: { ...process.env, TMPDIR: tmpdir }, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('a judged stream in Node.js spills past the budget to a temporary file', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tkv-js-'));
  try {
    const r = judgedStreamIn(dir);
    assert.deepEqual([r.same, r.type], [true, 9]);
    assert.ok(r.grown <= 12 << 20, `24 MiB held, the module grew by ${r.grown >> 20} MiB`);
    assert.deepEqual(readdirSync(dir), [], 'the spill file is unlinked');
  } finally {
    rmSync(dir, { recursive: true });
  }
  assert.deepEqual(judgedStreamIn(join(tmpdir(), 'tkv-no-such-dir')), { code: 'EWOPEN' });
});

test('a judged stream with a hold limit judges early and writes as it goes', () => {
  const euc = tkv.convert(corpus, { from: 'u8', to: 'EUC-JIS-2004' });
  const converter = openStreamConverter({ to: 'UTF-8', holdLimit: 4096 });
  const first = converter.push(euc.subarray(0, 8000));
  assert.ok(first.length > 0, 'output before the end');
  assert.equal(converter.type, 13, 'the type known as soon as it is judged');
  const rest = [converter.push(euc.subarray(8000)), converter.end()];
  assert.deepEqual(concat([first, ...rest]), tkv.convert(euc, { to: 'UTF-8' }));
  assert.deepEqual([converter.type, converter.judgedEarly], [13, true]);
  const whole = openStreamConverter({ to: 'UTF-8' });
  assert.equal(whole.push(euc.subarray(0, 8000)).length, 0, 'without a limit, nothing before the end');
  whole.close();
});

test('a stream past 4 GiB records exact positions', async () => {
  // ASCII in 1 MiB pieces with an undecodable byte (0xFF in Shift_JIS) past
  // 2^31 and past 2^32: the positions the library counts in 64 bits reach
  // JavaScript unwrapped.
  const size = 2 ** 32 + (3 << 20);
  const marks = [2 ** 31 + 5, 2 ** 32 + 77];
  const piece = new Uint8Array(1 << 20).fill(0x61);
  const converter = openStreamConverter({ from: 's', to: 'u8' });
  let outputBytes = 0;
  for (let at = 0; at < size; at += piece.length) {
    const marked = marks.filter((m) => m >= at && m < at + piece.length);
    let input = piece;
    if (marked.length) {
      input = piece.slice();
      for (const m of marked) input[m - at] = 0xff;
    }
    outputBytes += (await converter.push(input)).length;
  }
  outputBytes += (await converter.end()).length;
  // What one mark does to the length, as a short input shows it.
  const sample = new Uint8Array(64).fill(0x61);
  sample[30] = 0xff;
  const perMark = sample.length - tkv.convert(sample, { from: 's', to: 'u8' }).length;
  assert.equal(outputBytes, size - marks.length * perMark);
  const { count, firstIndex, lastIndex } = converter.record;
  assert.deepEqual({ count, firstIndex, lastIndex }, { count: 2, firstIndex: marks[0], lastIndex: marks[1] });
});

test('streams given up halfway end cleanly, and others go on', async () => {
  const transform = new tkv.ConvertTransform({ from: 's2', to: 'u8' });
  transform.write(sjis.subarray(0, 5000));
  await new Promise((resolve) => setTimeout(resolve, 20));
  const closed = new Promise((resolve) => transform.on('close', resolve));
  transform.destroy();
  await closed;

  const web = new tkv.ConvertStream({ from: 's2', to: 'u8' });
  const writer = web.writable.getWriter();
  const reader = web.readable.getReader();
  const written = writer.write(sjis); // settles once the output is read (the library converts block by block)
  const first = await reader.read();
  assert.ok(first.value.length > 0);
  await written;
  await reader.cancel();
  await writer.abort().catch(() => {});

  const { output } = await throughTransform(pieces(sjis, 4), { from: 's2', to: 'u8' });
  assert.deepEqual(output, tkv.convert(sjis, { from: 's2', to: 'u8' }));
});
