// The tkv package: judging and converting Japanese text encodings with the
// WebAssembly build of libtkv.  Importing it loads the module (dist/tkv.wasm,
// beside this file), so every function is synchronous.
import { initTkv } from './src/core.js';

const url = new URL('./dist/tkv.wasm', import.meta.url);
const inNode = typeof process !== 'undefined' && Boolean(process.versions?.node);

// In Node.js the module gets files, for the spill of judged streams (see
// src/wasm.js); browsers have none, and judged streams hold their input in
// memory there.
if (inNode) {
  const fs = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const source = url.protocol === 'file:' ? fs.readFileSync(url) : fetch(url);
  await initTkv(source, { files: { fs, tmpdir: tmpdir() } });
} else {
  await initTkv(fetch(url));
}

export {
  detect,
  convert,
  convertWithRecord,
  decode,
  encode,
  lookupType,
  typeName,
  encodings,
  ConvertStream,
  TkvError,
} from './src/core.js';
export { TkvDecoder, TkvDecoderStream } from './src/decoder.js';
