// TkvDecoder and TkvDecoderStream: the shapes of TextDecoder and
// TextDecoderStream over the conversions of core.js, for the encodings
// TextDecoder lacks or cannot judge.  Text goes through UTF-16LE, the
// string's own form, as in decode().
import { convertWithRecord, lookupType, openStreamConverter, typeName, TkvError } from './core.js';

// What a decoder writes for a character cut off by the end of the input: the
// library's replacement for what it cannot decode.
const REPLACEMENT = '?';

// The code type of a label; null for "auto" (judged).
function labelType(label) {
  const text = String(label);
  return text.toLowerCase() === 'auto' ? null : lookupType(text);
}

// TextDecoder reports bad input in fatal mode as a TypeError; the library's
// error stays as its cause.
function fatalError(e) {
  if (e instanceof TkvError && (e.code === 'EUNCONVERTIBLE' || e.code === 'EUEXPEOD')) {
    return new TypeError(`tkv: the input could not be decoded (${e.code})`, { cause: e });
  }
  return e;
}

function copyBytes(input) {
  if (input instanceof ArrayBuffer) return new Uint8Array(input.slice(0));
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength).slice();
  throw new TypeError('tkv: decode takes an ArrayBuffer or an ArrayBufferView');
}

const utf16Decoder = () => new TextDecoder('utf-16le');

export class TkvDecoder {
  #type;
  #fatal;
  #pending = new Uint8Array(0); // input since the last point the decoding can restart from
  #emitted = 0; // characters of #pending's text already returned
  #utf16 = utf16Decoder();

  constructor(label = 'auto', options = {}) {
    this.#type = labelType(label);
    this.#fatal = Boolean(options?.fatal);
  }

  /** The formal name of the encoding, or "auto". */
  get encoding() {
    return this.#type === null ? 'auto' : typeName(this.#type);
  }

  get fatal() {
    return this.#fatal;
  }

  decode(input, options = {}) {
    const stream = Boolean(options?.stream);
    if (input !== undefined && input !== null) {
      const chunk = copyBytes(input);
      if (chunk.length) {
        const all = new Uint8Array(this.#pending.length + chunk.length);
        all.set(this.#pending);
        all.set(chunk, this.#pending.length);
        this.#pending = all;
      }
    }
    // A judgement needs the whole input: judged text comes at the end.
    if (stream && this.#type === null) return '';
    try {
      return this.#run(stream);
    } catch (e) {
      this.#reset();
      throw this.#fatal ? fatalError(e) : e;
    }
  }

  // Decodes all pending input; returns the text not returned before.  A
  // character cut off at the end is kept for the next call while streaming.
  #run(stream) {
    const options = { from: this.#type, to: 'UTF-16LE', errors: this.#fatal ? 'strict' : 'replace' };
    let input = this.#pending;
    // An escape sequence cut off at the end would be read as text; while
    // streaming, it waits for the rest (sequences are at most 4 bytes).
    if (stream && this.#escaped()) {
      const esc = input.lastIndexOf(0x1b);
      if (esc >= 0 && esc >= input.length - 3) input = input.subarray(0, esc);
    }
    let output;
    let complete = true;
    try {
      output = convertWithRecord(input, options).output;
    } catch (e) {
      if (!(e instanceof TkvError && e.code === 'EUEXPEOD' && (stream || !this.#fatal))) throw e;
      output = e.output;
      complete = false;
    }
    // A pair of UTF-16 units cut between them gives its first unit alone
    // (UTF-16 input is copied unit by unit): it waits for its second.
    const n = output.length;
    if (stream && n >= 2 && (output[n - 1] & 0xfc) === 0xd8) {
      output = output.subarray(0, n - 2);
      complete = false;
    }
    const text = this.#utf16.decode(output) + (complete || stream ? '' : REPLACEMENT);
    const fresh = text.slice(this.#emitted);
    if (!stream) this.#reset();
    else if (complete && this.#restartable()) {
      this.#pending = new Uint8Array(0);
      this.#emitted = 0;
    } else this.#emitted = text.length;
    return fresh;
  }

  // Whether decoding can start afresh after a whole character: not for the
  // escape-switched encodings (their state lasts) nor the forms with a byte
  // order mark (it is read at the start only).  Those are decoded again from
  // their start on each call while streaming.
  #restartable() {
    return !this.#escaped() && !typeName(this.#type).endsWith('-BOM');
  }

  #escaped() {
    return typeName(this.#type).startsWith('ISO-2022');
  }

  #reset() {
    this.#pending = new Uint8Array(0);
    this.#emitted = 0;
  }
}

const TransformStreamBase =
  typeof TransformStream === 'function'
    ? TransformStream
    : class {
        constructor() {
          throw new Error('tkv: this environment has no TransformStream');
        }
      };

/**
 * A TransformStream of bytes to strings, like TextDecoderStream:
 * `response.body.pipeThrough(new TkvDecoderStream('Shift_JIS'))`.  With a
 * label text comes as input arrives, in bounded memory; "auto" input is kept
 * until its end to be judged.
 */
export class TkvDecoderStream extends TransformStreamBase {
  #type;
  #fatal;

  constructor(label = 'auto', options = {}) {
    const type = labelType(label);
    const fatal = Boolean(options?.fatal);
    const converter = openStreamConverter({ from: type, to: 'UTF-16LE', errors: fatal ? 'strict' : 'replace' });
    const utf16 = utf16Decoder();
    super({
      async transform(chunk, controller) {
        let out;
        try {
          out = await converter.push(chunk);
        } catch (e) {
          throw fatal ? fatalError(e) : e;
        }
        const text = utf16.decode(out, { stream: true });
        if (text) controller.enqueue(text);
      },
      async flush(controller) {
        let out;
        let tail = '';
        try {
          out = await converter.end();
        } catch (e) {
          if (fatal || !(e instanceof TkvError && e.code === 'EUEXPEOD')) throw fatal ? fatalError(e) : e;
          out = e.output;
          tail = REPLACEMENT;
        }
        const text = utf16.decode(out) + tail;
        if (text) controller.enqueue(text);
      },
      cancel() {
        converter.close();
      },
    });
    this.#type = type;
    this.#fatal = fatal;
  }

  get encoding() {
    return this.#type === null ? 'auto' : typeName(this.#type);
  }

  get fatal() {
    return this.#fatal;
  }
}
