// Compiled by `npm run typecheck` (tsc, no output): the declarations hold
// for ordinary use of the package.
import { readFileSync, createReadStream, createWriteStream } from 'node:fs';
import { pipeline } from 'node:stream/promises';
import * as tkv from '@pelkin/tkv';
import { ConvertTransform } from '@pelkin/tkv/node';

const bytes: Uint8Array = readFileSync('input.txt');
const judged: tkv.Detection = tkv.detect(bytes, 's');
const endings: tkv.LineEnding[] | null = judged.lineEndings;
const utf8: Uint8Array = tkv.convert(bytes, { to: 'UTF-8', lineEndings: 'CRLF', errors: 'replace' });
const result = tkv.convertWithRecord(bytes, { from: judged.type, to: 7, widenKatakana: true, compose: true });
const count: number = result.record.count;
const text: string = tkv.decode(bytes, { hint: 'e' });
const sjis: Uint8Array = tkv.encode(text, { to: 's', errors: 'ignore' });
const type: number = tkv.lookupType('ul');
const names: string[] = tkv.encodings.map((e) => `${e.name} ${tkv.typeName(e.type)} ${e.shortNames.join()}`);

try {
  tkv.convert(bytes, { to: 'ISO-2022-JP', errors: 'strict' });
} catch (e) {
  if (e instanceof tkv.TkvError && e.code === 'ECHAR') console.log(e.record?.firstIndex, e.output?.length);
}

async function streams(file: File): Promise<Blob> {
  const stream = new tkv.ConvertStream({ to: 'u8' });
  const blob = await new Response(file.stream().pipeThrough(stream)).blob();
  console.log(stream.record?.count, stream.type);
  return blob;
}

async function nodeStreams(): Promise<void> {
  const transform = new ConvertTransform({ to: 'UTF-16LE-BOM', highWaterMark: 1 << 16 });
  await pipeline(createReadStream('in.txt'), transform, createWriteStream('out.txt'));
  console.log(transform.record?.count);
}

async function decoders(response: Response): Promise<string> {
  const decoder = new tkv.TkvDecoder('Shift_JIS', { fatal: true });
  const head: string = decoder.decode(new Uint8Array([0x82]), { stream: true }) + decoder.decode();
  const stream = new tkv.TkvDecoderStream();
  let text = head + stream.encoding + String(decoder.fatal);
  const reader = response.body!.pipeThrough(stream).getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) text += r.value;
  return text;
}

console.log(utf8, count, sjis, type, names, endings, streams, nodeStreams, decoders);
