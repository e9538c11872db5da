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
    const { to, from, hint, lineEndings, widenKatakana, compose, errors, ...streamOptions } = options;
    const converter = openStreamConverter({ to, from, hint, lineEndings, widenKatakana, compose, errors });
    super(streamOptions);
    this.#converter = converter;
  }

  _transform(chunk, encoding, callback) {
    let pending;
    try {
      pending = this.#converter.push(typeof chunk === 'string' ? Buffer.from(chunk, encoding) : chunk);
    } catch (e) {
      callback(e);
      return;
    }
    pending.then((out) => callback(null, out.length ? out : undefined), callback);
  }

  _flush(callback) {
    this.#converter.end().then((out) => callback(null, out.length ? out : undefined), callback);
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
