// The WebAssembly build against the native tool, over the test texts of the
// repository: the same judgement, the same output bytes, the same record of
// unconvertible characters, the same failures.  The tool is TKV_TOOL, or
// build/default/cli/tkv, or build/js-host/cli/tkv.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import * as tkv from '../node.js';
import { nativeTool, repoPath } from './helpers.js';

const tool = nativeTool();

const run = promisify(execFile);

// The tool's names of judged types, by type number.
const TOOL_NAMES = [
  'Empty', 'ascii', 'iso-2022-jp', 'cp50221', 'iso-2022-jp-2004', 'iso-2022-jp-3', 'shift_jis', 'cp932',
  'shift_jis-2004', 'euc-jp', 'cp20932', 'cp51932', 'eucJP-ms', 'euc-jis-2004', null, null, null, null, null, null,
  'utf-8', 'utf-8_bom', 'utf-16be', 'utf-16be_bom', 'utf-16le', 'utf-16le_bom', 'utf-32be', 'utf-32be_bom',
  'utf-32le', 'utf-32le_bom',
];
const TARGETS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29];
const LEGACY = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13];

const work = mkdtempSync(join(tmpdir(), 'tkv-parity-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

function filesIn(dir, skip = /\.(py|md)$/) {
  return readdirSync(repoPath(dir))
    .filter((f) => !skip.test(f))
    .map((f) => join(repoPath(dir), f));
}

// The corpus in every legacy encoding too, written by the tool itself.
function legacyCorpus() {
  const out = [];
  for (const type of LEGACY) {
    const r = spawnSync(tool, ['-s', 'u8', '-f', '-d', tkv.typeName(type), repoPath('tests/data/convert/corpus.utf8')], {
      maxBuffer: 1 << 26,
    });
    const file = join(work, `corpus.${type}`);
    writeFileSync(file, r.stdout);
    out.push(file);
  }
  return out;
}

// Decomposed kana (as macOS writes them) for the compose option.
function decomposedText() {
  const file = join(work, 'decomposed.utf8');
  writeFileSync(file, 'か\u3099き\u3099く\u3099 は\u309Aひ\u309A と ガ ｶﾞ\nエ\u0301 e\u0301\n'.repeat(40));
  return file;
}

const inputs = [
  ...filesIn('tests/data/convert'),
  ...filesIn('tests/data/judge'),
  ...filesIn('tests/data/legacy'),
  ...filesIn('data/samples'),
  ...legacyCorpus(),
  decomposedText(),
];

// What the tool did with each of the files in one run (-o into a fresh
// folder): output bytes, the record from its verbose message, and whether
// it failed on the input or skipped it.
let runs = 0;
async function toolConvert(files, args) {
  const dir = join(work, `out${runs++}`);
  mkdirSync(dir);
  let stdout;
  let stderr;
  try {
    ({ stdout, stderr } = await run(tool, ['-E', '-v', ...args, '-o', dir, ...files], { maxBuffer: 1 << 26 }));
  } catch (e) {
    ({ stdout, stderr } = e); // exit 1 (unconvertible characters) or 2 (a failure)
  }
  const outcomes = new Map();
  for (const file of files) {
    const out = join(dir, basename(file));
    outcomes.set(file, {
      output: existsSync(out) ? new Uint8Array(readFileSync(out)) : new Uint8Array(0),
      record: { count: 0, firstIndex: -1, lastIndex: -1, firstCode: -1, lastCode: -1 },
      truncated: stderr.includes(`Unexpected EOF - ${file}\n`),
      undecided: stderr.includes('cannot be determined') && stderr.includes(`: ${file}\n`),
    });
  }
  const nochar = /could not be converted \((\d+) characters: start (\d+) ([0-9a-f]+): end (\d+) ([0-9a-f]+)\) - [^:]*:(.*) => /g;
  for (const m of stdout.matchAll(nochar)) {
    outcomes.get(m[6]).record = {
      count: +m[1],
      firstIndex: m[2] - 1,
      lastIndex: m[4] - 1,
      firstCode: parseInt(m[3], 16),
      lastCode: parseInt(m[5], 16),
    };
  }
  rmSync(dir, { recursive: true });
  // The tool keeps no output file of a failed conversion: what the library
  // wrote before the failure is on standard output without -o.
  for (const [file, outcome] of outcomes) {
    if (!outcome.truncated) continue;
    try {
      await run(tool, [...args, file], { encoding: 'buffer', maxBuffer: 1 << 26 });
    } catch (e) {
      outcome.output = new Uint8Array(e.stdout);
    }
  }
  return outcomes;
}

function wasmConvert(bytes, options) {
  try {
    const r = tkv.convertWithRecord(bytes, options);
    return { output: r.output, record: r.record, truncated: false, undecided: false };
  } catch (e) {
    if (!(e instanceof tkv.TkvError)) throw e;
    return {
      output: e.output ?? new Uint8Array(0),
      record: { count: 0, firstIndex: -1, firstCode: -1, lastIndex: -1, lastCode: -1 },
      truncated: e.code === 'EUEXPEOD',
      undecided: e.code === 'EUNDECIDED',
    };
  }
}

// Runs the cases two at a time (the machine has two cores).
async function eachLimited(items, fn) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await fn(items[next++]);
  };
  await Promise.all([worker(), worker()]);
}

function sameOutcome(actual, expected, what) {
  // Compare bytes without printing megabytes on a mismatch.
  if (Buffer.compare(Buffer.from(actual.output), Buffer.from(expected.output)) !== 0) {
    const at = actual.output.findIndex((b, i) => b !== expected.output[i]);
    assert.fail(`${what}: output differs (${actual.output.length} vs ${expected.output.length} bytes, first at ${at})`);
  }
  if (!expected.truncated) assert.deepEqual(actual.record, expected.record, `${what}: record`);
  assert.equal(actual.truncated, expected.truncated, `${what}: input ending inside a character`);
  assert.equal(actual.undecided, expected.undecided, `${what}: undecided input`);
}

test('judgements equal the tool\'s', async () => {
  await eachLimited(inputs, async (file) => {
    let stdout;
    try {
      ({ stdout } = await run(tool, ['-E', '-h', '-q', '-l', file]));
    } catch (e) {
      ({ stdout } = e); // exit 1: the type could not be decided
    }
    const line = stdout.trim();
    const cut = line.lastIndexOf(' ');
    const [types, endings] = [line.slice(0, cut), line.slice(cut + 1)];
    const got = tkv.detect(readFileSync(file));
    const order = (names) => names.sort((a, b) => TOOL_NAMES.indexOf(a) - TOOL_NAMES.indexOf(b));
    assert.deepEqual(order(got.candidates.map((n) => TOOL_NAMES[tkv.lookupType(n)])), got.type === 0 ? [] : order(types.split(', ')), file);
    if (got.type === 0) assert.equal(types, 'Empty');
    const expectedEndings = endings.endsWith('-unknown')
      ? null
      : endings.endsWith('-nothing')
        ? []
        : endings.split(',').map((e) => e.replace('CR/LF', 'CRLF'));
    assert.deepEqual(got.lineEndings, expectedEndings, file);
  });
});

test('judged conversions to every type equal the tool\'s', async () => {
  await eachLimited(TARGETS, async (to) => {
    const expected = await toolConvert(inputs, ['-d', tkv.typeName(to)]);
    for (const file of inputs) {
      sameOutcome(wasmConvert(readFileSync(file), { to }), expected.get(file), `${file} -> ${tkv.typeName(to)}`);
    }
  });
});

test('conversions with options and forced input types equal the tool\'s', async () => {
  const options = [
    [{ lineEndings: 'LF' }, ['-L', 'a']],
    [{ lineEndings: 'CR' }, ['-L', 'd']],
    [{ lineEndings: 'CRLF' }, ['-L', 'ad']],
    [{ widenKatakana: true }, ['-k']],
    [{ compose: true }, ['-m']],
    [{ errors: 'ignore' }, ['-Q']],
    [{ widenKatakana: true, compose: true, lineEndings: 'CRLF', errors: 'ignore' }, ['-k', '-m', '-L', 'ad', '-Q']],
  ];
  const cases = [];
  for (const [opts, args] of options) {
    for (const to of [2, 4, 6, 7, 9, 12, 13, 20, 21, 24, 27]) cases.push({ files: inputs, opts, args, to });
  }
  // Texts read as every type, whatever they really are: decoding errors and
  // records on every reader.
  const some = [repoPath('tests/data/convert/corpus.utf8'), join(work, 'corpus.6'), join(work, 'corpus.2'), join(work, 'corpus.13')];
  for (const from of [...LEGACY, 20, 21, 22, 25, 26, 29]) {
    for (const to of [2, 6, 9, 13, 20, 24, 29]) cases.push({ files: some, opts: { from }, args: ['-s', tkv.typeName(from), '-f'], to });
  }
  await eachLimited(cases, async ({ files, opts, args, to }) => {
    const expected = await toolConvert(files, [...args, '-d', tkv.typeName(to)]);
    for (const file of files) {
      const what = `${file} ${args.join(' ')} -> ${tkv.typeName(to)}`;
      sameOutcome(wasmConvert(readFileSync(file), { ...opts, to }), expected.get(file), what);
    }
  });
});

test('inputs cut inside a character fail like the tool', async () => {
  const cuts = [
    ['sjis', Uint8Array.of(0x82, 0xa0, 0x82), 6],
    ['eucjp', Uint8Array.of(0xa4, 0xa2, 0x8f, 0xb0), 9],
    ['utf8', Uint8Array.of(0xe3, 0x81, 0x82, 0xe3, 0x81), 20],
    ['utf16le', Uint8Array.of(0x42, 0x30, 0x44), 24],
    ['utf32be', Uint8Array.of(0, 0, 0x30, 0x42, 0, 0), 26],
    ['jis', new TextEncoder().encode('\x1b$B$"'), 2],
  ];
  for (const [name, bytes, from] of cuts) {
    const file = join(work, `cut.${name}`);
    writeFileSync(file, bytes);
    for (const to of [6, 20, 24]) {
      const expected = await toolConvert([file], ['-s', tkv.typeName(from), '-f', '-d', tkv.typeName(to)]);
      sameOutcome(wasmConvert(bytes, { from, to }), expected.get(file), `${name} -> ${tkv.typeName(to)}`);
    }
  }
});
