// Benchmark of the package in Node.js against encoding-japanese and
// iconv-lite (pure JavaScript), on the texts of bench/gen_text.py:
// conversion speed, decoding to a string, and judging speed and accuracy.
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
  stdio: 'inherit',
});
if (gen.status !== 0) throw new Error('bench/gen_text.py failed');
const text = (name) => new Uint8Array(readFileSync(join(work, name)));

const MiB = 1024 * 1024;
const toBytes = (a) => (a instanceof Uint8Array ? a : Uint8Array.from(a));
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length), Buffer.from(b.buffer, b.byteOffset, b.length)) === 0;

// Median of the timed runs after one warm-up run; returns seconds and the
// result of the last run.
function time(fn) {
  let result = fn();
  const t = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    result = fn();
    t.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  t.sort((a, b) => a - b);
  return { seconds: t[Math.floor(t.length / 2)], spread: (t[t.length - 1] - t[0]) / 2 / t[Math.floor(t.length / 2)], result };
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

// Decoding rows: bytes to a JavaScript string.
const DECODINGS = [
  ['Shift_JIS → string', 'sjis.txt', 's', 'SJIS', 'shift_jis'],
  ['EUC-JP → string', 'eucjp.txt', 'e', 'EUCJP', 'euc-jp'],
  ['ISO-2022-JP → string', 'jis.txt', 'j', 'JIS', null],
  ['UTF-8 → string', 'utf8.txt', 'u8', 'UTF8', 'utf8'],
];

const rows = [];
function addRow(task, tool, size, measured, output, reference) {
  rows.push({
    task,
    tool,
    mbs: measured ? size / MiB / measured.seconds : null,
    spread: measured?.spread,
    output: measured === null ? 'not supported' : tool === 'tkv' ? 'reference' : same(output, reference) ? 'same' : 'differs',
  });
}

for (const [task, file, [from, to], ej, il] of CONVERSIONS) {
  const input = text(file);
  const mine = time(() => tkv.convert(input, { from, to }));
  addRow(task, 'tkv', input.length, mine, mine.result, mine.result);
  if (ej) {
    const m = time(() => toBytes(Encoding.convert(input, { from: ej[0], to: ej[1] })));
    addRow(task, 'encoding-japanese', input.length, m, m.result, mine.result);
  } else addRow(task, 'encoding-japanese', input.length, null);
  if (il) {
    const buf = Buffer.from(input.buffer, input.byteOffset, input.length);
    const m = time(() => iconv.encode(iconv.decode(buf, il[0]), il[1]));
    addRow(task, 'iconv-lite', input.length, m, new Uint8Array(m.result), mine.result);
  } else addRow(task, 'iconv-lite', input.length, null);
  console.error(`${task} done`);
}

const enc16 = (s) => new Uint8Array(Buffer.from(s, 'utf16le'));
for (const [task, file, from, ej, il] of DECODINGS) {
  const input = text(file);
  const mine = time(() => tkv.decode(input, { from }));
  const reference = enc16(mine.result);
  addRow(task, 'tkv', input.length, mine, reference, reference);
  const m = time(() => Encoding.convert(input, { from: ej, to: 'UNICODE', type: 'string' }));
  addRow(task, 'encoding-japanese', input.length, m, enc16(m.result), reference);
  if (il) {
    const buf = Buffer.from(input.buffer, input.byteOffset, input.length);
    const n = time(() => iconv.decode(buf, il));
    addRow(task, 'iconv-lite', input.length, n, enc16(n.result), reference);
  } else addRow(task, 'iconv-lite', input.length, null);
  console.error(`${task} done`);
}

// ---------------------------------------------------------------------------
// Judging: speed on the whole texts, accuracy on pieces of them (whole
// lines, cut at the text's own line ends) of several sizes.
// ---------------------------------------------------------------------------
const JUDGED = [
  // file, unit size, what counts as right for tkv (code types) and for encoding-japanese
  ['sjis.txt', 1, [6, 7, 8], ['SJIS']],
  ['cp932.txt', 1, [6, 7, 8], ['SJIS']],
  ['eucjp.txt', 1, [9, 10, 11, 12, 13], ['EUCJP']],
  ['jis.txt', 1, [2, 3, 4, 5], ['JIS']],
  ['utf8.txt', 1, [20], ['UTF8']],
  ['utf16le.txt', 2, [24], ['UTF16LE', 'UTF16']],
  ['utf32le.txt', 4, [28], ['UTF32']],
  ['ascii.txt', 1, [1], ['ASCII']],
];
const PIECE_SIZES = [32, 128, 1024];
const PIECES = 200;

function lineStarts(bytes, unit) {
  const starts = [0];
  for (let i = 0; i + unit <= bytes.length; i += unit) {
    if (bytes[i] === 0x0a && (unit === 1 || bytes.subarray(i + 1, i + unit).every((b) => b === 0))) starts.push(i + unit);
  }
  return starts;
}

// Deterministic pieces: whole lines from a line start until at least
// `size` bytes.
function pieces(bytes, unit, size) {
  const starts = lineStarts(bytes.subarray(0, 4 * MiB), unit);
  const out = [];
  let x = 12345;
  for (let n = 0; n < PIECES; n++) {
    x = (x * 1103515245 + 12345) % 2 ** 31;
    let i = x % (starts.length - 64);
    const from = starts[i];
    while (starts[i] - from < size && i < starts.length - 1) i++;
    out.push(bytes.subarray(from, starts[i]));
  }
  return out;
}

const judging = [];
for (const [file, unit, rightTypes, rightEj] of JUDGED) {
  const input = text(file);
  const mine = time(() => tkv.detect(input));
  const theirs = time(() => Encoding.detect(input));
  const row = {
    file,
    tkvMBs: input.length / MiB / mine.seconds,
    ejMBs: input.length / MiB / theirs.seconds,
    tkvWhole: tkv.detect(input).name,
    ejWhole: String(Encoding.detect(input)),
    accuracy: [],
  };
  for (const size of PIECE_SIZES) {
    let tkvRight = 0;
    let tkvUndecided = 0;
    let ejRight = 0;
    let bytes = 0;
    for (const piece of pieces(input, unit, size)) {
      bytes += piece.length;
      const t = tkv.detect(piece).type;
      if (rightTypes.includes(t)) tkvRight++;
      else if (t >= 64) tkvUndecided++;
      if (rightEj.includes(Encoding.detect(piece))) ejRight++;
    }
    row.accuracy.push({ size, mean: Math.round(bytes / PIECES), tkvRight, tkvUndecided, ejRight });
  }
  judging.push(row);
  console.error(`judging ${file} done`);
}

// ---------------------------------------------------------------------------
// The tables.
// ---------------------------------------------------------------------------
const fmt = (v) => (v === null || v === undefined ? '—' : v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
const lines = [];
const when = new Date().toISOString().replace('T', ' ').slice(0, 16);
lines.push(
  `Measured ${when} UTC on ${cpus()[0].model.trim()}, ${cpus().length} cores, ${Math.round(totalmem() / 2 ** 30)} GiB, ` +
    `Node.js ${process.versions.node} (V8 ${process.versions.v8}); load average ${loadavg().map((l) => l.toFixed(2)).join(' ')} at the end; ` +
    `texts of ${args.size} MiB, ${runs} timed runs after a warm-up, median shown. ` +
    `Peers: encoding-japanese ${require('encoding-japanese/package.json').version}, iconv-lite ${require('iconv-lite/package.json').version}.`,
  '',
  '| task | tool | MB/s | spread | tkv ÷ tool | output |',
  '|---|---|---:|---:|---:|---|',
);
for (const r of rows) {
  const mine = rows.find((x) => x.task === r.task && x.tool === 'tkv');
  const ratio = r.tool !== 'tkv' && r.mbs && r.output === 'same' ? `${(mine.mbs / r.mbs).toFixed(2)}×` : '';
  lines.push(`| ${r.task} | ${r.tool} | ${fmt(r.mbs)} | ${r.spread === undefined ? '' : `±${Math.round(r.spread * 100)}%`} | ${ratio} | ${r.output} |`);
}
lines.push(
  '',
  '| judging | tkv MB/s | encoding-japanese MB/s | tkv ÷ e-j | tkv says | e-j says | ' +
    PIECE_SIZES.map((s) => `pieces ≥ ${s} B: tkv right (undecided) / e-j right`).join(' | ') +
    ' |',
  '|---|---:|---:|---:|---|---|' + PIECE_SIZES.map(() => '---:|').join(''),
);
for (const j of judging) {
  lines.push(
    `| ${j.file} | ${fmt(j.tkvMBs)} | ${fmt(j.ejMBs)} | ${(j.tkvMBs / j.ejMBs).toFixed(2)}× | ${j.tkvWhole} | ${j.ejWhole} | ` +
      j.accuracy.map((a) => `${a.tkvRight} (${a.tkvUndecided}) / ${a.ejRight}`).join(' | ') +
      ' |',
  );
}
lines.push(
  '',
  `Accuracy: ${PIECES} pieces per text and size, whole lines from a line start until at least the size ` +
    `(mean sizes ${judging[0].accuracy.map((a) => `${a.mean}`).join(', ')} bytes for sjis.txt); right means the family of the text ` +
    '(any Shift_JIS, EUC-JP or ISO-2022-JP variant; for encoding-japanese UTF16 counts for UTF-16LE).',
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
