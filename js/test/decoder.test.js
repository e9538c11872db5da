// TkvDecoder and TkvDecoderStream against what TextDecoder and
// TextDecoderStream promise: the text however the input is cut, bad input
// as TypeError when fatal, characters of every Unicode plane kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as tkv from '../node.js';

const kanji = '日本語のテキスト、ｶﾀｶﾅ\r\n表示\n';
// Beyond the BMP: plane 1 (emoji), plane 2 (a kanji), plane 14
// (a variation selector), plane 16 (private use).
const planes = 'a\u{1F600}\u{20BB7}\u{E0100}\u{10FFFD}b\n';
// Kanji beyond the BMP in both planes of JIS X 0213.
const jis2004 = '\u{2000B}\u{20089}\u{2A6B2}';
const cases = [
  ['Shift_JIS', kanji],
  ['CP932', kanji + '①'],
  ['EUC-JP', kanji],
  ['ISO-2022-JP', kanji.replace('ｶﾀｶﾅ', 'カタカナ')],
  ['Shift_JIS-2004', kanji + jis2004],
  ['EUC-JIS-2004', kanji + jis2004],
  ['ISO-2022-JP-2004', `表${jis2004}野家\n`],
  ['UTF-8', kanji + planes],
  ['UTF-8-BOM', kanji + planes],
  ['UTF-16LE', kanji + planes],
  ['UTF-16BE-BOM', kanji + planes],
  ['UTF-32LE', kanji + planes],
  ['UTF-32BE-BOM', kanji + planes],
];

async function throughStream(stream, chunks) {
  const source = new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(c);
      controller.close();
    },
  });
  let text = '';
  for await (const piece of source.pipeThrough(stream)) text += piece;
  return text;
}

test('TkvDecoder: the text however the input is cut', () => {
  for (const [label, text] of cases) {
    const bytes = tkv.encode(text, { to: label });
    const decoder = new tkv.TkvDecoder(label);
    assert.equal(decoder.decode(bytes), text, label);
    // Every cut in two, then byte by byte: characters split across calls.
    for (let at = 0; at <= bytes.length; at++) {
      const got = decoder.decode(bytes.subarray(0, at), { stream: true }) + decoder.decode(bytes.subarray(at));
      assert.equal(got, text, `${label} cut at ${at}`);
    }
    let got = '';
    for (const b of bytes) got += decoder.decode(Uint8Array.of(b), { stream: true });
    assert.equal(got + decoder.decode(), text, `${label} byte by byte`);
  }
});

test('TkvDecoderStream: the text of pieces of one byte', async () => {
  for (const [label, text] of cases) {
    const bytes = tkv.encode(text, { to: label });
    assert.equal(await throughStream(new tkv.TkvDecoderStream(label), [...bytes].map((b) => Uint8Array.of(b))), text, label);
  }
  const judged = tkv.encode(kanji.repeat(4), { to: 'EUC-JP' });
  assert.equal(await throughStream(new tkv.TkvDecoderStream(), [judged.subarray(0, 5), judged.subarray(5)]), kanji.repeat(4));
});

test('labels, "auto" and the TextDecoder shape', () => {
  const d = new tkv.TkvDecoder('s');
  assert.deepEqual([d.encoding, d.fatal], ['Shift_JIS', false]);
  assert.deepEqual([new tkv.TkvDecoder().encoding, new tkv.TkvDecoder('euc-jp', { fatal: true }).fatal], ['auto', true]);
  assert.throws(() => new tkv.TkvDecoder('no-such-encoding'), RangeError);
  assert.equal(new tkv.TkvDecoder().decode(), '');

  // Judged: nothing while streaming, all of it at the end.
  const auto = new tkv.TkvDecoder('auto');
  const sjis = tkv.encode(kanji.repeat(4), { to: 'Shift_JIS' });
  assert.equal(auto.decode(sjis.subarray(0, 7), { stream: true }), '');
  assert.equal(auto.decode(sjis.subarray(7)), kanji.repeat(4));
  // ArrayBuffer and other views, as TextDecoder takes them.
  const ab = sjis.slice().buffer;
  assert.equal(new tkv.TkvDecoder('Shift_JIS').decode(ab), kanji.repeat(4));
  assert.equal(new tkv.TkvDecoder('Shift_JIS').decode(new DataView(ab)), kanji.repeat(4));
});

test('bad input: "?" by default, a TypeError when fatal', async () => {
  const bad = Uint8Array.of(0x41, 0xff, 0x42); // 0xFF is no Shift_JIS byte
  const cut = Uint8Array.of(0x41, 0x82); // ends inside a character
  assert.equal(new tkv.TkvDecoder('Shift_JIS').decode(bad), 'A?B');
  assert.equal(new tkv.TkvDecoder('Shift_JIS').decode(cut), 'A?');

  const fatal = new tkv.TkvDecoder('Shift_JIS', { fatal: true });
  for (const input of [bad, cut]) assert.throws(() => fatal.decode(input), TypeError);
  // The cut is no error while more may come, only at the end; then the
  // decoder starts afresh.  (The coder may hold a few whole characters
  // too: the start of a text waits for the check for a byte-order mark.)
  const head = fatal.decode(Uint8Array.of(0x41, 0x42, 0x43, 0x44, 0x82), { stream: true });
  assert.ok('ABCD'.startsWith(head), head);
  assert.throws(() => fatal.decode(), TypeError);
  assert.equal(fatal.decode(Uint8Array.of(0x82, 0xa0)), 'あ');

  for (const input of [bad, cut]) {
    await assert.rejects(throughStream(new tkv.TkvDecoderStream('Shift_JIS', { fatal: true }), [input]), TypeError);
  }
  assert.equal(await throughStream(new tkv.TkvDecoderStream('Shift_JIS'), [bad, cut]), 'A?BA?');
});
