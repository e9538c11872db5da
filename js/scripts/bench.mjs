// Benchmark of the package in Node.js against encoding-japanese and
// iconv-lite (pure JavaScript) and Node's own TextDecoder (for the
// encodings it has), on the texts of bench/gen_text.py: conversion speed,
// decoding to a string, and judging speed and accuracy.
// Not a test: it exits 0 whatever it measures.
//
//   npm --prefix js run bench -- [--size MiB] [--runs N] [--readme]
//
// The texts (default 8 MiB each) go to bench/work/js/.  --readme puts the
// tables into bench/README.md between the "js results" markers.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, totalmem } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { createRequire } from 'node:module';
import * as tkv from '../node.js';

const require = createRequire(import.meta.url);
const Encoding = require('encoding-japanese');
const iconv = require('iconv-lite');

const { values: args } = parseArgs({
  options: {
    size: { type: 'string', default: '8' },
    runs: { type: 'string', default: '5' },
    readme: { type: 'boolean', default: false },
  },
});
const runs = Number(args.runs);
const root = new URL('../..', import.meta.url).pathname;
const work = join(root, 'bench', 'work', 'js');
mkdirSync(work, { recursive: true });

const gen = spawnSync('python3', [join(root, 'bench', 'gen_text.py'), '--out', work, '--size', String(Number(args.size) * 1024 * 1024)], {
  stdio: ['ignore', 2, 2],
});
if (gen.status !== 0) throw new Error('bench/gen_text.py failed');
const text = (name) => new Uint8Array(readFileSync(join(work, name)));

const MiB = 1024 * 1024;
const toBytes = (a) => (a instanceof Uint8Array ? a : Uint8Array.from(a));
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length), Buffer.from(b.buffer, b.byteOffset, b.length)) === 0;

// Times the contenders of one row round-robin (so that a change of load
// from other processes hits all alike): one warm-up run each, then `runs`
// rounds.  Returns, per contender, the median wall and CPU seconds (CPU:
// user + system time of this process, which other processes disturb less),
// the spread of the wall times (half the range over the median) and the
// result of its last run.
function timeRow(fns) {
  const results = fns.map((fn) => fn());
  const wall = fns.map(() => []);
  const cpu = fns.map(() => []);
  for (let r = 0; r < runs; r++) {
    fns.forEach((fn, i) => {
      const c0 = process.cpuUsage();
      const start = process.hrtime.bigint();
      results[i] = fn();
      wall[i].push(Number(process.hrtime.bigint() - start) / 1e9);
      const c = process.cpuUsage(c0);
      cpu[i].push((c.user + c.system) / 1e6);
    });
  }
  const median = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
  return wall.map((t, i) => ({
    seconds: median(t),
    cpuSeconds: median(cpu[i]),
    spread: (Math.max(...t) - Math.min(...t)) / 2 / median(t),
    result: results[i],
  }));
}

// ---------------------------------------------------------------------------
// Conversion rows: bytes to bytes.  iconv-lite goes through a string
// (decode, then encode); encoding-japanese through its array of codes.
// ---------------------------------------------------------------------------
const CONVERSIONS = [
  ['Shift_JIS → UTF-8', 'sjis.txt', ['s', 'u8'], ['SJIS', 'UTF8'], ['shift_jis', 'utf8']],
  ['CP932 → UTF-8', 'cp932.txt', ['s1', 'u8'], ['SJIS', 'UTF8'], ['cp932', 'utf8']],
  ['EUC-JP → UTF-8', 'eucjp.txt', ['e', 'u8'], ['EUCJP', 'UTF8'], ['euc-jp', 'utf8']],
  ['ISO-2022-JP → UTF-8', 'jis.txt', ['j', 'u8'], ['JIS', 'UTF8'], null],
  ['UTF-8 → Shift_JIS', 'utf8.txt', ['u8', 's'], ['UTF8', 'SJIS'], ['utf8', 'shift_jis']],
  ['UTF-8 → EUC-JP', 'utf8.txt', ['u8', 'e'], ['UTF8', 'EUCJP'], ['utf8', 'euc-jp']],
  ['UTF-8 → ISO-2022-JP', 'utf8.txt', ['u8', 'j'], ['UTF8', 'JIS'], null],
  ['Shift_JIS → EUC-JP', 'sjis.txt', ['s', 'e'], ['SJIS', 'EUCJP'], ['shift_jis', 'euc-jp']],
  ['UTF-16LE → UTF-8', 'utf16le.txt', ['ul', 'u8'], ['UTF16LE', 'UTF8'], ['utf16le', 'utf8']],
  ['UTF-8 → UTF-16LE', 'utf8.txt', ['u8', 'ul'], ['UTF8', 'UTF16LE'], ['utf8', 'utf16le']],
  ['UTF-32LE → UTF-8', 'utf32le.txt', ['u32l', 'u8'], null, ['utf32le', 'utf8']],
];

// Decoding rows: bytes to a JavaScript string (the last label is TextDecoder's).
const DECODINGS = [
  ['Shift_JIS → string', 'sjis.txt', 's', 'SJIS', 'shift_jis', 'shift_jis'],
  ['CP932 → string', 'cp932.txt', 's1', 'SJIS', 'cp932', 'shift_jis'],
  ['EUC-JP → string', 'eucjp.txt', 'e', 'EUCJP', 'euc-jp', 'euc-jp'],
  ['ISO-2022-JP → string', 'jis.txt', 'j', 'JIS', null, 'iso-2022-jp'],
  ['UTF-8 → string', 'utf8.txt', 'u8', 'UTF8', 'utf8', 'utf-8'],
  ['UTF-16LE → string', 'utf16le.txt', 'ul', 'UTF16LE', 'utf16le', 'utf-16le'],
];

const rows = [];
function addRow(task, tool, size, measured, output, reference) {
  rows.push({
    task,
    tool,
    mbs: measured ? size / MiB / measured.seconds : null,
    cpuMbs: measured ? size / MiB / measured.cpuSeconds : null,
    spread: measured?.spread,
    output: measured === null ? 'not supported' : tool === 'tkv' ? 'reference' : same(output, reference) ? 'same' : 'differs',
  });
}

for (const [task, file, [from, to], ej, il] of CONVERSIONS) {
  const input = text(file);
  const buf = Buffer.from(input.buffer, input.byteOffset, input.length);
  const [mine, e, i] = timeRow([
    () => tkv.convert(input, { from, to }),
    ej ? () => toBytes(Encoding.convert(input, { from: ej[0], to: ej[1] })) : () => null,
    il ? () => new Uint8Array(iconv.encode(iconv.decode(buf, il[0]), il[1])) : () => null,
  ]);
  addRow(task, 'tkv', input.length, mine, mine.result, mine.result);
  addRow(task, 'encoding-japanese', input.length, ej ? e : null, e.result, mine.result);
  addRow(task, 'iconv-lite', input.length, il ? i : null, i.result, mine.result);
  console.error(`${task} done`);
}

const enc16 = (s) => new Uint8Array(Buffer.from(s, 'utf16le'));
for (const [task, file, from, ej, il, td] of DECODINGS) {
  const input = text(file);
  const buf = Buffer.from(input.buffer, input.byteOffset, input.length);
  const textDecoder = new TextDecoder(td);
  const [mine, e, i, t] = timeRow([
    () => tkv.decode(input, { from }),
    () => Encoding.convert(input, { from: ej, to: 'UNICODE', type: 'string' }),
    il ? () => iconv.decode(buf, il) : () => null,
    () => textDecoder.decode(input),
  ]);
  const reference = enc16(mine.result);
  addRow(task, 'tkv', input.length, mine, reference, reference);
  addRow(task, 'encoding-japanese', input.length, e, enc16(e.result), reference);
  addRow(task, 'iconv-lite', input.length, il ? i : null, il ? enc16(i.result) : null, reference);
  addRow(task, 'TextDecoder', input.length, t, enc16(t.result), reference);
  console.error(`${task} done`);
}

// ---------------------------------------------------------------------------
// Judging: speed on the whole texts; accuracy on short pieces of them: a
// stretch of the text of about 16 to 256 bytes in UTF-8 from a random
// character on, written in the text's own encoding.
// ---------------------------------------------------------------------------
const JUDGED = [
  // file, its type, what counts as right for tkv (code types) and for encoding-japanese
  ['sjis.txt', 's', [6, 7, 8], ['SJIS']],
  ['cp932.txt', 's1', [6, 7, 8], ['SJIS']],
  ['eucjp.txt', 'e', [9, 10, 11, 12, 13], ['EUCJP']],
  ['jis.txt', 'j', [2, 3, 4, 5], ['JIS']],
  ['utf8.txt', 'u8', [20], ['UTF8']],
  ['utf16le.txt', 'ul', [24], ['UTF16LE', 'UTF16']],
  ['utf32le.txt', 'u32l', [28], ['UTF32']],
  ['ascii.txt', 'u8', [1], ['ASCII']],
];
const PIECE_SIZES = [16, 32, 64, 256];
const PIECES = 300;

function pieces(input, type, size) {
  const utf8 = tkv.convert(input, { from: type, to: 'u8' });
  const boundary = (i) => {
    while (i < utf8.length && (utf8[i] & 0xc0) === 0x80) i++;
    return i;
  };
  const out = [];
  let x = 12345 + size;
  for (let n = 0; n < PIECES; n++) {
    x = (x * 1103515245 + 12345) % 2 ** 31;
    const from = boundary(x % (utf8.length - 2 * size));
    const to = boundary(from + size);
    out.push(tkv.convert(utf8.subarray(from, to), { from: 'u8', to: type }));
  }
  return out;
}

const judging = [];
for (const [file, type, rightTypes, rightEj] of JUDGED) {
  const input = text(file);
  const [mine, theirs] = timeRow([() => tkv.detect(input), () => Encoding.detect(input)]);
  const row = {
    file,
    tkvMBs: input.length / MiB / mine.seconds,
    ejMBs: input.length / MiB / theirs.seconds,
    cpuRatio: theirs.cpuSeconds / mine.cpuSeconds,
    tkvWhole: tkv.detect(input).name,
    ejWhole: String(Encoding.detect(input)),
    accuracy: [],
  };
  for (const size of PIECE_SIZES) {
    let tkvRight = 0;
    let tkvUndecided = 0;
    let ejRight = 0;
    let bytes = 0;
    for (const piece of pieces(input, type, size)) {
      bytes += piece.length;
      const judged = tkv.detect(piece);
      if (rightTypes.includes(judged.type)) tkvRight++;
      else if (judged.type >= 64 && judged.candidates.some((c) => rightTypes.includes(tkv.lookupType(c)))) tkvUndecided++;
      if (rightEj.includes(Encoding.detect(piece))) ejRight++;
    }
    row.accuracy.push({ size, mean: Math.round(bytes / PIECES), tkvRight, tkvUndecided, ejRight });
  }
  judging.push(row);
  console.error(`judging ${file} done`);
}

// ---------------------------------------------------------------------------
// Streams: Shift_JIS → UTF-8 through Node.js streams in 64 KiB pieces,
// ConvertTransform against iconv-lite's decodeStream + encodeStream (CPU
// time, round-robin).
// ---------------------------------------------------------------------------
const { Readable, Writable } = await import('node:stream');
const { pipeline } = await import('node:stream/promises');
const streamInput = text('sjis.txt');
const streamPieces = [];
for (let i = 0; i < streamInput.length; i += 65536) streamPieces.push(streamInput.subarray(i, i + 65536));
async function streamCpu(make) {
  const c0 = process.cpuUsage();
  await pipeline(Readable.from(streamPieces), ...make(), new Writable({ write: (_c, _e, done) => done() }));
  const c = process.cpuUsage(c0);
  return (c.user + c.system) / 1e6;
}
const decodeStream = (decoder) => {
  let n = 0;
  for (const piece of streamPieces) n += decoder.decode(piece, { stream: true }).length;
  return n + decoder.decode().length;
};
const cpuOf = (fn) => {
  const c0 = process.cpuUsage();
  fn();
  const c = process.cpuUsage(c0);
  return (c.user + c.system) / 1e6;
};
const streamTimes = { tkv: [], iconv: [], tkvDecoder: [], textDecoder: [] };
for (let r = 0; r <= runs; r++) {
  const t = await streamCpu(() => [new tkv.ConvertTransform({ from: 's', to: 'u8' })]);
  const i = await streamCpu(() => [iconv.decodeStream('shift_jis'), iconv.encodeStream('utf8')]);
  const d = cpuOf(() => decodeStream(new tkv.TkvDecoder('Shift_JIS')));
  const w = cpuOf(() => decodeStream(new TextDecoder('shift_jis')));
  if (r > 0) {
    streamTimes.tkv.push(t);
    streamTimes.iconv.push(i);
    streamTimes.tkvDecoder.push(d);
    streamTimes.textDecoder.push(w);
  }
}
const medianOf = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
const streamRow = Object.fromEntries(Object.entries(streamTimes).map(([k, t]) => [k, streamInput.length / MiB / medianOf(t)]));
console.error('streams done');

// ---------------------------------------------------------------------------
// The tables.
// ---------------------------------------------------------------------------
const fmt = (v) => (v === null || v === undefined ? '—' : v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
const lines = [];
const when = new Date().toISOString().replace('T', ' ').slice(0, 16);
lines.push(
  `Measured ${when} UTC on ${cpus()[0].model.trim()}, ${cpus().length} cores, ${Math.round(totalmem() / 2 ** 30)} GiB, ` +
    `Node.js ${process.versions.node} (V8 ${process.versions.v8}); load average ${loadavg().map((l) => l.toFixed(2)).join(' ')} at the end; ` +
    `texts of ${args.size} MiB, ${runs} timed runs of each tool round-robin after a warm-up, median shown. ` +
    `Peers: encoding-japanese ${require('encoding-japanese/package.json').version}, iconv-lite ${require('iconv-lite/package.json').version}, ` +
    `TextDecoder of Node.js (ICU ${process.versions.icu}).`,
  '',
  '| task | tool | MB/s | spread | MB/s by CPU time | tkv ÷ tool | same, CPU time | output |',
  '|---|---|---:|---:|---:|---:|---:|---|',
);
for (const r of rows) {
  const mine = rows.find((x) => x.task === r.task && x.tool === 'tkv');
  const counts = r.tool !== 'tkv' && r.mbs && r.output === 'same';
  const ratio = counts ? `${(mine.mbs / r.mbs).toFixed(2)}×` : '';
  const cpuRatio = counts ? `${(mine.cpuMbs / r.cpuMbs).toFixed(2)}×` : '';
  const spread = r.spread === undefined ? '' : `±${Math.round(r.spread * 100)}%`;
  lines.push(`| ${r.task} | ${r.tool} | ${fmt(r.mbs)} | ${spread} | ${fmt(r.cpuMbs)} | ${ratio} | ${cpuRatio} | ${r.output} |`);
}
lines.push(
  '',
  '| judging | tkv MB/s | encoding-japanese MB/s | tkv ÷ e-j | same, CPU time | tkv says | e-j says | ' +
    PIECE_SIZES.map((s) => `${s} B: tkv (undecided) / e-j`).join(' | ') +
    ' |',
  '|---|---:|---:|---:|---:|---|---|' + PIECE_SIZES.map(() => '---:|').join(''),
);
for (const j of judging) {
  lines.push(
    `| ${j.file} | ${fmt(j.tkvMBs)} | ${fmt(j.ejMBs)} | ${(j.tkvMBs / j.ejMBs).toFixed(2)}× | ${(j.cpuRatio).toFixed(2)}× | ${j.tkvWhole} | ${j.ejWhole} | ` +
      j.accuracy.map((a) => `${a.tkvRight} (${a.tkvUndecided}) / ${a.ejRight}`).join(' | ') +
      ' |',
  );
}
lines.push(
  '',
  `Accuracy: how many of ${PIECES} pieces of each text each judge names right, for pieces of about 16, 32, 64 and 256 bytes ` +
    `of UTF-8 from a random character on, written in the text's encoding (mean sizes in Shift_JIS ` +
    `${judging[0].accuracy.map((a) => a.mean).join(', ')} bytes); right means the family ` +
    '(any Shift_JIS, EUC-JP or ISO-2022-JP variant; for encoding-japanese UTF16 counts for UTF-16LE); ' +
    'in brackets the pieces tkv left undecided between candidates that include the right one (a hint settles those).',
);
lines.push(
  '',
  `Streams, Shift_JIS → UTF-8 in 64 KiB pieces through Node.js streams, MB/s by CPU time: ` +
    `tkv ConvertTransform ${fmt(streamRow.tkv)}, iconv-lite decodeStream + encodeStream ${fmt(streamRow.iconv)} ` +
    `(${(streamRow.tkv / streamRow.iconv).toFixed(2)}×); to a string through decode(piece, { stream: true }), ` +
    `TkvDecoder ${fmt(streamRow.tkvDecoder)}, TextDecoder ${fmt(streamRow.textDecoder)} ` +
    `(${(streamRow.tkvDecoder / streamRow.textDecoder).toFixed(2)}×).`,
);
const table = lines.join('\n');
console.log(table);
writeFileSync(join(work, 'results.md'), table + '\n');

if (args.readme) {
  const readme = join(root, 'bench', 'README.md');
  const s = readFileSync(readme, 'utf8');
  const start = '<!-- js results start -->';
  const end = '<!-- js results end -->';
  if (!s.includes(start) || !s.includes(end)) throw new Error('bench/README.md has no js results markers');
  writeFileSync(readme, s.slice(0, s.indexOf(start) + start.length) + '\n' + table + '\n' + s.slice(s.indexOf(end)));
}
