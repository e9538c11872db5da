// TkvDecoder and TkvDecoderStream: the shapes of TextDecoder and
// TextDecoderStream over the library's coder, for the encodings
// TextDecoder lacks or cannot judge.  Text goes through UTF-16LE, the
// string's own form, as in decode(); the coder keeps a character cut at the
// end of a piece (and the state of an escape-switched text) itself.
import { lookupType, openStreamConverter, typeName, TkvError, TransformStreamBase, utf16String } from './core.js';

// What a decoder writes for a character cut off by the end of the input:
// the library's substitute for what it cannot decode.
const SUBSTITUTE = '?';

// The code type of a label; null for "auto" (judged).
function labelType(label) {
  const text = String(label);
  return text.toLowerCase() === 'auto' ? null : lookupType(text);
}

// TextDecoder reports bad input in fatal mode as a TypeError; the library's
// error stays as its cause.
function fatalError(e) {
  if (e instanceof TkvError && (e.code === 'ECHAR' || e.code === 'EUEXPEOD')) {
    return new TypeError(`tkv: the input could not be decoded (${e.code})`, { cause: e });
  }
  return e;
}

function viewOf(input) {
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('tkv: decode takes an ArrayBuffer or an ArrayBufferView');
}

// UTF-16LE output of pushes as text: an odd byte waits for its partner.
class Utf16Text {
  #odd = null;
  take(bytes) {
    if (this.#odd !== null) {
      const joined = new Uint8Array(bytes.length + 1);
      joined[0] = this.#odd;
      joined.set(bytes, 1);
      bytes = joined;
      this.#odd = null;
    }
    if (bytes.length % 2) {
      this.#odd = bytes[bytes.length - 1];
      bytes = bytes.subarray(0, bytes.length - 1);
    }
    return utf16String(bytes);
  }
}

// One text being decoded: a stream converter to UTF-16LE and its text.
function openText(type, fatal) {
  const converter = openStreamConverter({ from: type, to: 'UTF-16LE', errors: fatal ? 'strict' : 'replace' });
  const text = new Utf16Text();
  return {
    push: (bytes) => text.take(converter.push(bytes)),
    // The rest of the text.  Input cut inside a character ends with the
    // substitute, or a TypeError when fatal.
    end() {
      try {
        return text.take(converter.end());
      } catch (e) {
        if (!fatal && e instanceof TkvError && e.code === 'EUEXPEOD') return text.take(e.output) + SUBSTITUTE;
        throw fatal ? fatalError(e) : e;
      }
    },
    close: () => converter.close(),
  };
}

export class TkvDecoder {
  #type;
  #fatal;
  #text = null; // the text being decoded, between calls with stream: true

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

  /**
   * Decodes a piece of input.  While `stream` is true a character cut at the
   * end waits for the next call; judged ("auto") text comes at the end.
   */
  decode(input, options = {}) {
    const stream = Boolean(options?.stream);
    const bytes = input === undefined || input === null ? new Uint8Array(0) : viewOf(input);
    const text = (this.#text ??= openText(this.#type, this.#fatal));
    try {
      let out = '';
      try {
        out = text.push(bytes);
      } catch (e) {
        throw this.#fatal ? fatalError(e) : e;
      }
      if (stream) return out;
      this.#text = null;
      return out + text.end();
    } catch (e) {
      text.close();
      this.#text = null;
      throw e;
    }
  }
}

/**
 * A TransformStream of bytes to strings, like TextDecoderStream:
 * `response.body.pipeThrough(new TkvDecoderStream('Shift_JIS'))`.  With a
 * label text comes as input arrives, in constant memory; "auto" input is
 * held until its end to be judged (see openStreamConverter).
 */
export class TkvDecoderStream extends TransformStreamBase {
  #type;
  #fatal;

  constructor(label = 'auto', options = {}) {
    const type = labelType(label);
    const fatal = Boolean(options?.fatal);
    const text = openText(type, fatal);
    super({
      transform(chunk, controller) {
        let out;
        try {
          out = text.push(viewOf(chunk));
        } catch (e) {
          throw fatal ? fatalError(e) : e;
        }
        if (out) controller.enqueue(out);
      },
      flush(controller) {
        const out = text.end();
        if (out) controller.enqueue(out);
      },
      cancel() {
        text.close();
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
