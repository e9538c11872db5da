// The package's own behaviour: names, options, errors, input kinds.  What
// the library computes is compared with the native tool in parity.test.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as tkv from '../node.js';
import { repoPath } from './helpers.js';
import { moduleMemorySize } from '../src/core.js';

const utf8 = (s) => new TextEncoder().encode(s);
const sjisSample = readFileSync(repoPath('data/samples/sample.sjis.txt'));

test('names: short and formal in any case, library names, type numbers', () => {
  const cases = [
    ['s', 6], ['S1', 7], ['e4', 13], ['u8', 20], ['u16lm', 25], ['UL', 24], ['j3', 5],
    ['Shift_JIS', 6], ['shift_jis', 6], ['cp932', 7], ['EUC-JP', 9], ['EUCJP-MS', 12], ['euc-jis-2004', 13],
    ['iso-2022-jp', 2], ['ISO-2022-JP-2004', 4], ['utf-8-bom', 21], ['UTF-32LE-BOM', 29], ['utf-16be', 22],
    // the names the library prints
    ['UTF8', 20], ['Shift_JIS(CP932)', 6], ['EUC4(eucJP-2004)', 13], ['ascii', 1],
    [6, 6], [1, 1], [29, 29],
  ];
  for (const [name, type] of cases) assert.equal(tkv.lookupType(name), type, String(name));
  for (const bad of ['', 'Empty', 'DUMMY1', 'utf8 ', 'sjis', 'x'.repeat(300), 0, 14, 19, 30, -1, 6.5, 64]) {
    assert.throws(() => tkv.lookupType(bad), RangeError, String(bad));
  }
  assert.throws(() => tkv.lookupType(null), TypeError);
  for (const { type, name, shortNames } of tkv.encodings) {
    assert.equal(tkv.lookupType(name), type);
    for (const short of shortNames) assert.equal(tkv.lookupType(short), type);
    assert.equal(tkv.typeName(type), name);
  }
  assert.equal(tkv.encodings.length, 22);
});

test('detect: type, name, candidates, line endings', () => {
  assert.deepEqual(tkv.detect(new Uint8Array(0)), { type: 0, name: 'Empty', candidates: [], lineEndings: [] });
  assert.deepEqual(tkv.detect(utf8('a\r\nb\nc')), { type: 1, name: 'ASCII', candidates: ['ASCII'], lineEndings: ['LF', 'CRLF'] });
  assert.deepEqual(tkv.detect(utf8('\ufeffあ\r')), { type: 21, name: 'UTF-8-BOM', candidates: ['UTF-8-BOM'], lineEndings: ['CR'] });
  const sjis = tkv.detect(sjisSample);
  assert.equal(sjis.name, tkv.typeName(sjis.type));
  assert.deepEqual(sjis.lineEndings, ['LF']);

  // Two bytes that are both one Shift_JIS character and one UTF-16BE unit:
  // undecided, the flags of both; the hint settles it.
  const tie = Uint8Array.of(0x82, 0xa0);
  const undecided = tkv.detect(tie);
  assert.equal(undecided.type, 0x800 | 0x800000);
  assert.deepEqual(undecided.candidates, ['Shift_JIS', 'UTF-16BE']);
  assert.equal(undecided.lineEndings, null);
  assert.equal(tkv.detect(tie, 'ub').type, 22);
  assert.equal(tkv.detect(tie, 's').type, 6);
});

test('inputs: Uint8Array, Buffer, ArrayBuffer, DataView, other typed arrays and sub-views', () => {
  const bytes = utf8('xxかなx');
  const view = bytes.subarray(2, 8);
  const expected = tkv.convert(view, { from: 'u8', to: 's' });
  assert.deepEqual([...expected], [0x82, 0xa9, 0x82, 0xc8]);
  const copy = view.slice().buffer;
  for (const input of [Buffer.from(copy), copy, new DataView(bytes.buffer, 2, 6), new Uint16Array(copy)]) {
    assert.deepEqual(tkv.convert(input, { from: 'u8', to: 's' }), expected);
  }
  assert.throws(() => tkv.convert('かな', { from: 'u8', to: 's' }), TypeError);
  assert.throws(() => tkv.detect([1, 2]), TypeError);
});

test('convert: line endings, katakana widening, composing', () => {
  const text = utf8('ｶﾞｷﾞ\rが\r\nか\u3099\n');
  const to = 'UTF-8';
  const cases = [
    [{}, 'ｶﾞｷﾞ\rが\r\nか\u3099\n'],
    [{ lineEndings: 'lf' }, 'ｶﾞｷﾞ\nが\nか\u3099\n'],
    [{ lineEndings: 'CRLF' }, 'ｶﾞｷﾞ\r\nが\r\nか\u3099\r\n'],
    [{ lineEndings: 'keep' }, 'ｶﾞｷﾞ\rが\r\nか\u3099\n'],
    [{ widenKatakana: true, lineEndings: 'CR' }, 'ガギ\rが\rか\u3099\r'],
    [{ compose: true }, 'ｶﾞｷﾞ\rが\r\nが\n'],
  ];
  for (const [options, expected] of cases) {
    assert.equal(new TextDecoder().decode(tkv.convert(text, { ...options, to })), expected, JSON.stringify(options));
  }
  assert.throws(() => tkv.convert(text, { to, lineEndings: 'CR LF' }), RangeError);
});

test('convert: the record of unconvertible characters and the three error modes', () => {
  // No Shift_JIS has the emoji.  (Short texts are read as what they are
  // here: judging seven bytes would be guessing.)
  const text = utf8('a😀b\u2126c'); // the ohm sign, not the Greek omega
  const replaced = tkv.convertWithRecord(text, { from: 'UTF-8', to: 'Shift_JIS' });
  assert.deepEqual(new TextDecoder().decode(replaced.output), 'a?b?c');
  assert.equal(replaced.type, 20);
  assert.equal(replaced.name, 'UTF-8');
  assert.equal(replaced.record.count, 2);
  assert.equal(replaced.record.firstIndex, 1);
  assert.equal(replaced.record.lastIndex, 6);
  assert.equal(replaced.record.lastCode, 0x2126);

  assert.deepEqual(new TextDecoder().decode(tkv.convert(text, { from: 'u8', to: 'Shift_JIS', errors: 'ignore' })), 'abc');

  // Strict stops at the first one: the output before it, the record of it.
  assert.throws(() => tkv.convert(text, { from: 'u8', to: 'Shift_JIS', errors: 'strict' }), (e) => {
    assert.ok(e instanceof tkv.TkvError);
    assert.equal(e.code, 'ECHAR');
    assert.deepEqual(e.record, { count: 1, firstIndex: 1, lastIndex: 1, firstCode: 0x1f600, lastCode: 0x1f600 });
    assert.deepEqual(new TextDecoder().decode(e.output), 'a');
    return true;
  });
  // Strict passes what converts cleanly.
  assert.equal(tkv.convert(utf8('a𠀋'), { from: 'u8', to: 's2', errors: 'strict' }).length, 3);
  assert.throws(() => tkv.convert(text, { to: 's', errors: 'fatal' }), RangeError);
});

test('convert: failures carry a code', () => {
  assert.throws(() => tkv.convert(utf8('a'), {}), TypeError);
  assert.throws(() => tkv.convert(utf8('a'), { to: 'klingon' }), RangeError);
  assert.throws(
    () => tkv.convert(Uint8Array.of(0x82, 0xa0), { to: 'u8' }),
    (e) => e.code === 'EUNDECIDED' && e.candidates.join() === 'Shift_JIS,UTF-16BE',
  );
  assert.equal(new TextDecoder().decode(tkv.convert(Uint8Array.of(0x82, 0xa0), { to: 'u8', hint: 's' })), 'あ');
  assert.throws(
    () => tkv.convert(Uint8Array.of(0x82, 0xa0, 0x82), { to: 'u8', from: 's' }),
    (e) => e.code === 'EUEXPEOD' && e.status === -22 && new TextDecoder().decode(e.output) === 'あ',
  );
});

test('convert: a character cut off by the end fails alike in every family and error mode', () => {
  const cases = [
    [[0x61, 0x62, 0x82], 's', 'ab'], [[0x61, 0x62, 0xf0], 's2', 'ab'],
    [[0x61, 0x62, 0xa4], 'e', 'ab'], [[0x61, 0x62, 0x8f, 0xa1], 'e1', 'ab'],
    [[0x1b, 0x24, 0x42, 0x24, 0x22, 0x24], 'j', 'あ'], [[0x61, 0x00, 0x62], 'ul', 'a'],
    [[0x61, 0, 0, 0, 0x62], 'u32l', 'a'],
  ];
  for (const [bytes, from, before] of cases) {
    for (const errors of ['strict', 'replace', 'ignore']) {
      assert.throws(
        () => tkv.convert(Uint8Array.from(bytes), { from, to: 'u8m', errors }),
        (e) => e.code === 'EUEXPEOD' && new TextDecoder().decode(e.output) === before,
        `${from} ${errors}`,
      );
    }
  }
});

test('convert: "from" forces the input type, "hint" is weighed with the evidence', () => {
  const eucBytes = tkv.encode('これは日本語の文章です。かな漢字。\n'.repeat(4), { to: 'EUC-JP' });
  assert.equal(tkv.convertWithRecord(eucBytes, { to: 'u8' }).type, 9);
  assert.equal(tkv.convertWithRecord(eucBytes, { to: 'u8', hint: 'u16l' }).type, 9);
  const forced = tkv.convertWithRecord(eucBytes, { to: 'u8', from: 'u16l' });
  assert.equal(forced.type, 24);
  assert.notEqual(new TextDecoder().decode(forced.output), tkv.decode(eucBytes));
});

test('decode and encode', () => {
  const expected = new TextDecoder().decode(tkv.convert(sjisSample, { to: 'u8' }));
  assert.equal(tkv.decode(sjisSample), expected);
  assert.ok(expected.includes('吾輩'));
  assert.equal(tkv.decode(utf8('\ufeffかな\r\n'), { lineEndings: 'LF' }), 'かな\n');
  assert.equal(tkv.decode(Uint8Array.of(0xff, 0xfe, 0x42, 0x30)), 'あ');
  assert.equal(tkv.decode(tkv.encode('ｶﾅ 𠀋', { to: 'EUC-JIS-2004' }), { from: 'e4' }), 'ｶﾅ 𠀋');
  // Characters of planes 1 to 16 come through the UTF-16 pivot from every Unicode form.
  const far = 'a\u{1F600}\u{E0100}\u{100000}\u{10FFFD}b';
  for (const form of ['UTF-8', 'UTF-16BE', 'UTF-32LE', 'UTF-32BE']) {
    assert.equal(tkv.decode(tkv.encode(far, { to: form }), { from: form }), far, form);
  }
  assert.equal(tkv.decode(tkv.encode('ｶﾅ', { to: 'e', widenKatakana: true }), { from: 'e' }), 'カナ');
  assert.deepEqual([...tkv.encode('a\nb', { to: 'UTF-16BE', lineEndings: 'CRLF' })], [0, 97, 0, 13, 0, 10, 0, 98]);
  assert.throws(() => tkv.decode(Uint8Array.of(0x61, 0x82), { from: 's', errors: 'strict' }), tkv.TkvError);
  assert.throws(() => tkv.encode('😀', { to: 's', errors: 'strict' }), (e) => e.record.count === 1);
  assert.equal(tkv.decode(new Uint8Array(0)), '');
});

test('repeated calls do not grow the module\'s memory', () => {
  const big = new Uint8Array(3 << 20).fill(0x61);
  tkv.convert(big, { from: 'u8', to: 'UTF-16LE' });
  tkv.detect(big);
  const before = moduleMemorySize();
  for (let i = 0; i < 20; i++) {
    tkv.convert(big, { from: 'u8', to: 'UTF-16LE' });
    tkv.detect(big);
    assert.throws(() => tkv.convert(Uint8Array.of(0x82, 0xa0), { to: 'u8' }), tkv.TkvError);
  }
  assert.equal(moduleMemorySize(), before);
});

test('random bytes read as every type: results or TkvErrors, nothing else, and no growth', () => {
  let x = 7;
  const next = () => (x = (x * 1103515245 + 12345) % 2 ** 31);
  const randomBytes = () => {
    const n = next() % 3000;
    const bytes = new Uint8Array(n);
    // Mostly bytes that mean something in some encoding: escapes, leads, NULs.
    const pool = [0x1b, 0x24, 0x28, 0x42, 0x0e, 0x0f, 0x82, 0xa0, 0x8f, 0xe3, 0x81, 0x00, 0x0d, 0x0a, 0xff, 0xfe, 0xd8, 0xdc];
    for (let i = 0; i < n; i++) bytes[i] = next() % 3 ? next() % 256 : pool[next() % pool.length];
    return bytes;
  };
  const types = tkv.encodings.map((e) => e.type);
  const attempt = (fn) => {
    try {
      return fn();
    } catch (e) {
      if (!(e instanceof tkv.TkvError)) throw e;
      return e;
    }
  };
  const round = () => {
    for (let i = 0; i < 60; i++) {
      const bytes = randomBytes();
      attempt(() => tkv.detect(bytes));
      const from = types[next() % types.length];
      const to = types[next() % types.length];
      const out = attempt(() => tkv.convert(bytes, { from, to, widenKatakana: i % 2 === 0, compose: i % 3 === 0, lineEndings: ['LF', 'CR', 'CRLF', 'keep'][i % 4] }));
      if (!(out instanceof tkv.TkvError)) assert.ok(out instanceof Uint8Array);
      attempt(() => tkv.decode(bytes));
      attempt(() => tkv.convert(bytes, { to, errors: 'strict' }));
    }
  };
  round();
  const before = moduleMemorySize();
  for (let r = 0; r < 5; r++) round();
  assert.equal(moduleMemorySize(), before);
});
