// The tkv package: judging and converting Japanese text encodings with the
// WebAssembly build of libtkv.  Importing it loads the module (dist/tkv.wasm,
// beside this file), so every function is synchronous.
import { initTkv } from './src/core.js';

async function moduleSource() {
  const url = new URL('./dist/tkv.wasm', import.meta.url);
  if (url.protocol === 'file:' && typeof process !== 'undefined' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  return fetch(url);
}

await initTkv(moduleSource());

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
