// The tkv package for Node.js: everything of index.js, and a stream.Transform.
import { Transform } from 'node:stream';
import { openStreamConverter } from './src/core.js';

export * from './index.js';

/**
 * A Transform stream that converts bytes: `source.pipe(new ConvertTransform({ to: 'UTF-8' }))`.
 * The conversion options are those of convert(); any other fields are
 * passed on to stream.Transform.  After 'end', `record` and `type` tell what
 * happened.
 */
export class ConvertTransform extends Transform {
  #converter;

  constructor(options = {}) {
    const { to, from, hint, lineEndings, widenKatakana, compose, errors, holdLimit, ...streamOptions } = options;
    const converter = openStreamConverter({ to, from, hint, lineEndings, widenKatakana, compose, errors, holdLimit });
    super(streamOptions);
    this.#converter = converter;
  }

  _transform(chunk, encoding, callback) {
    let out;
    try {
      out = this.#converter.push(typeof chunk === 'string' ? Buffer.from(chunk, encoding) : chunk);
    } catch (e) {
      callback(e);
      return;
    }
    callback(null, out.length ? out : undefined);
  }

  _flush(callback) {
    let out;
    try {
      out = this.#converter.end();
    } catch (e) {
      callback(e);
      return;
    }
    callback(null, out.length ? out : undefined);
  }

  _destroy(error, callback) {
    this.#converter.close();
    callback(error);
  }

  get record() {
    return this.#converter.record;
  }

  get type() {
    return this.#converter.type;
  }
}

/** `new ConvertTransform(options)`. */
export function createConvertTransform(options) {
  return new ConvertTransform(options);
}
