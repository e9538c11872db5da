// The JavaScript API over the WebAssembly build of libtkv: judging,
// converting, decoding and encoding, and the converter behind the streams.
// Every call is synchronous once initTkv() has resolved (index.js awaits it
// on import).
import { compileTkv, instantiateTkv } from './wasm.js';

// ---------------------------------------------------------------------------
// Code types and their names.
// ---------------------------------------------------------------------------

/** The name of each code type, as the tool's formal names give them. */
const TYPE_NAMES = new Map([
  [0, 'Empty'], [1, 'ASCII'],
  [2, 'ISO-2022-JP'], [3, 'CP50221'], [4, 'ISO-2022-JP-2004'], [5, 'ISO-2022-JP-3'],
  [6, 'Shift_JIS'], [7, 'CP932'], [8, 'Shift_JIS-2004'],
  [9, 'EUC-JP'], [10, 'CP20932'], [11, 'CP51932'], [12, 'eucJP-ms'], [13, 'EUC-JIS-2004'],
  [20, 'UTF-8'], [21, 'UTF-8-BOM'],
  [22, 'UTF-16BE'], [23, 'UTF-16BE-BOM'], [24, 'UTF-16LE'], [25, 'UTF-16LE-BOM'],
  [26, 'UTF-32BE'], [27, 'UTF-32BE-BOM'], [28, 'UTF-32LE'], [29, 'UTF-32LE-BOM'],
]);

/** The tool's short names. */
const SHORT_NAMES = {
  j: 2, j1: 3, j2: 4, j3: 5, s: 6, s1: 7, s2: 8,
  e: 9, e1: 10, e2: 11, e3: 12, e4: 13,
  u8: 20, u8m: 21, ub: 22, u16b: 22, ubm: 23, u16bm: 23, ul: 24, u16l: 24, ulm: 25, u16lm: 25,
  u32b: 26, u32bm: 27, u32l: 28, u32lm: 29,
};

const NAME_TO_TYPE = new Map();
for (const [name, type] of Object.entries(SHORT_NAMES)) NAME_TO_TYPE.set(name, type);
for (const [type, name] of TYPE_NAMES) if (type >= 2) NAME_TO_TYPE.set(name.toLowerCase(), type);

/** Every code type a conversion reads or writes, with its names. */
export const encodings = Object.freeze(
  [...TYPE_NAMES]
    .filter(([type]) => type >= 2)
    .map(([type, name]) =>
      Object.freeze({
        type,
        name,
        shortNames: Object.freeze(Object.keys(SHORT_NAMES).filter((k) => SHORT_NAMES[k] === type)),
      }),
    ),
);

const isCodeType = (t) => Number.isInteger(t) && ((t >= 1 && t <= 13) || (t >= 20 && t <= 29));

/**
 * The code type named by a short or formal name (any letter case), a name
 * the library itself prints ("UTF8", "Shift_JIS(CP932)", "ASCII", ...), or a
 * type number.  Throws a RangeError for anything else.
 */
export function lookupType(name) {
  if (typeof name === 'number') {
    if (isCodeType(name)) return name;
    throw new RangeError(`tkv: ${name} is not a code type (1 to 13, 20 to 29)`);
  }
  if (typeof name !== 'string') throw new TypeError(`tkv: an encoding is a name or a type number, not ${typeof name}`);
  const t = NAME_TO_TYPE.get(name.toLowerCase());
  if (t !== undefined) return t;
  if (wasm && name.length < 256 && !name.includes('\0')) {
    const byLibrary = withString(name, (p) => wasm.tkvjs_name_type(p));
    if (byLibrary > 0) return byLibrary;
  }
  throw new RangeError(`tkv: unknown encoding name ${JSON.stringify(name)}`);
}

/** The formal name of a code type ("Shift_JIS", "UTF-16LE-BOM", ...); "Unknown" for other numbers. */
export function typeName(type) {
  return TYPE_NAMES.get(type) ?? 'Unknown';
}

// Flag bit of each type in an undecided judgement (a result of 64 or more):
// 0x40 for ASCII up to 0x40000 for EUC-JIS-2004, then 0x200000 for UTF-8 up
// to 0x40000000.
const typeFlag = (type) => 2 ** (type <= 13 ? type + 5 : type + 1);

const LINE_ENDING_BITS = [
  [1, 'LF'],
  [2, 'CR'],
  [4, 'CRLF'],
];

function lineEndingValue(v) {
  if (v === undefined || v === null) return 0;
  const key = String(v).toUpperCase();
  switch (key) {
    case 'KEEP': case '0': return 0;
    case 'LF': case '1': return 1;
    case 'CR': case '2': return 2;
    case 'CRLF': case '4': return 4;
    default: throw new RangeError(`tkv: lineEndings is "LF", "CR", "CRLF" or "keep", not ${JSON.stringify(v)}`);
  }
}

// ---------------------------------------------------------------------------
// Errors.
// ---------------------------------------------------------------------------

const STATUS = new Map([
  [-1, ['EOF', 'end of input']],
  [-4, ['EALLOC', 'out of memory']],
  [-7, ['EREAD', 'input error']],
  [-8, ['EWRITE', 'output error']],
  [-20, ['ECTYPE', 'wrong code type']],
  [-22, ['EUEXPEOD', 'the input ends inside a character']],
  [-23, ['ECHAR', 'invalid character code']],
  [-24, ['ELTYPE', 'wrong line-ending type']],
]);

/** An error of a judgement or conversion; `code` tells which. */
export class TkvError extends Error {
  constructor(message, details) {
    super(message);
    this.name = 'TkvError';
    Object.assign(this, details);
  }
}

function statusError(status, output) {
  const [key, text] = STATUS.get(status) ?? [`E${-status}`, 'unknown status'];
  return new TkvError(`tkv: ${text} (${key})`, { code: key, status, output });
}

function undecidedError(result) {
  const candidates = candidateNames(result);
  return new TkvError(`tkv: the input type could not be decided between ${candidates.join(', ')}; give "from" or "hint"`, {
    code: 'EUNDECIDED',
    status: result,
    candidates,
  });
}

// ---------------------------------------------------------------------------
// The module.
// ---------------------------------------------------------------------------

/** @type {any} */
let wasm = null;
let compiled = null; // the module, instantiated again for each stream
let shared = 0; // the session of the one-shot calls
let loading = null;

/**
 * Loads the WebAssembly module (bytes, a compiled module, or a fetch
 * Response).  Later calls return at once.
 */
export function initTkv(source) {
  if (!loading) {
    loading = (async () => {
      const module = await compileTkv(source);
      const exports = await instantiateTkv(module);
      const session = exports.tkvjs_open();
      if (!session) throw new Error('tkv: cannot create a context');
      wasm = exports;
      compiled = module;
      shared = session;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

function need() {
  if (!wasm) throw new Error('tkv: the WebAssembly module is not loaded yet (await initTkv())');
  return wasm;
}

const heap = () => new Uint8Array(wasm.memory.buffer);

/** Bytes of the module's memory (for tests). */
export const moduleMemorySize = () => need().memory.buffer.byteLength;

function withString(text, fn) {
  const bytes = new TextEncoder().encode(text + '\0');
  const p = wasm.tkvjs_alloc(bytes.length);
  if (!p) throw statusError(-4);
  try {
    heap().set(bytes, p);
    return fn(p);
  } finally {
    wasm.tkvjs_free(p);
  }
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer || (typeof SharedArrayBuffer !== 'undefined' && data instanceof SharedArrayBuffer)) {
    return new Uint8Array(data);
  }
  throw new TypeError('tkv: the input is a Uint8Array, another ArrayBufferView or an ArrayBuffer');
}

// Runs fn(pointer, length) with a copy of the bytes in the module's memory.
function withInput(bytes, fn) {
  const p = wasm.tkvjs_alloc(bytes.length);
  if (!p) throw statusError(-4);
  try {
    heap().set(bytes, p);
    return fn(p, bytes.length);
  } finally {
    wasm.tkvjs_free(p);
  }
}

function results(session, ex = wasm) {
  return new Float64Array(ex.memory.buffer, ex.tkvjs_results(session), 9);
}

function takeOutput(session, ex = wasm) {
  const size = ex.tkvjs_output_size(session);
  const at = ex.tkvjs_output(session);
  const out = size ? new Uint8Array(ex.memory.buffer).slice(at, at + size) : new Uint8Array(0);
  ex.tkvjs_output_clear(session);
  return out;
}

function readRecord(r) {
  return {
    count: r[2],
    firstIndex: r[2] ? r[3] : -1,
    lastIndex: r[2] ? r[4] : -1,
    firstCode: r[2] ? r[5] : -1,
    lastCode: r[2] ? r[6] : -1,
  };
}

function candidateNames(result) {
  const names = [];
  for (const type of TYPE_NAMES.keys()) {
    if (type >= 1 && Math.floor(result / typeFlag(type)) % 2 === 1) names.push(typeName(type));
  }
  return names;
}

// ---------------------------------------------------------------------------
// Judging.
// ---------------------------------------------------------------------------

/**
 * Judges the encoding and the line endings of a text.  `hint` (a name or
 * type number) settles a tie between the last candidates.
 *
 * `type` is the code type, or, when the evidence does not separate the last
 * candidates, the set of their flags (64 or more) as the library returns it;
 * `candidates` names them (one name when decided, none for empty input).
 */
export function detect(bytes, hint) {
  need();
  const input = asBytes(bytes);
  const hintType = hint === undefined || hint === null ? 0 : lookupType(hint);
  const r = withInput(input, (p, n) => wasm.tkvjs_judge(shared, p, n, hintType));
  if (r < 0) throw statusError(r);
  const ltype = results(shared)[1];
  const candidates = r >= 64 ? candidateNames(r) : r === 0 ? [] : [typeName(r)];
  return {
    type: r,
    name: r >= 64 ? candidates.join(';') : typeName(r),
    candidates,
    // The line endings depend on the unit size of the type: not known for an undecided one.
    lineEndings: ltype < 0 ? null : LINE_ENDING_BITS.filter(([bit]) => ltype & bit).map(([, name]) => name),
  };
}

// ---------------------------------------------------------------------------
// Conversion.
// ---------------------------------------------------------------------------

const ERROR_MODES = new Set(['replace', 'ignore', 'strict']);

function conversionPlan(options) {
  if (!options || options.to === undefined) throw new TypeError('tkv: give the target encoding as options.to');
  const errors = options.errors ?? 'replace';
  if (!ERROR_MODES.has(errors)) throw new RangeError(`tkv: errors is "replace", "ignore" or "strict", not ${JSON.stringify(errors)}`);
  const given = options.from !== undefined && options.from !== null;
  return {
    to: lookupType(options.to),
    inType: given ? lookupType(options.from) : options.hint == null ? 0 : lookupType(options.hint),
    force: given ? 1 : 0,
    ltype: lineEndingValue(options.lineEndings),
    widen: options.widenKatakana ? 1 : 0,
    compose: options.compose ? 1 : 0,
    suppress: errors === 'ignore' ? 1 : 0,
    strict: errors === 'strict',
  };
}

function applyOptions(session, plan, ex = wasm) {
  ex.tkvjs_set_options(session, plan.ltype, plan.widen, plan.compose, plan.suppress);
}

// Output bytes to make room for: the usual size for the target's unit
// (exceeding it only grows the buffer once more).
function outputEstimate(plan, length) {
  const perByte = plan.to >= 26 ? 4 : plan.to >= 22 ? 2 : plan.to >= 20 ? 1.5 : 1.1;
  return Math.min(Math.ceil(length * perByte) + 64, 1 << 30);
}

// The outcome of a finished conversion: throws what the library or the
// options make an error, or returns the details.
function finish(session, status, output, plan, ex = wasm) {
  const r = results(session, ex);
  if (status < 0) throw statusError(status, output);
  if (status >= 64) throw undecidedError(status);
  const record = readRecord(r);
  const type = r[8];
  if (plan.strict && record.count > 0) throw unconvertibleError(plan, record, output);
  return { output, type, name: typeName(type), record };
}

/**
 * Converts a text and returns the output with what was learnt on the way:
 * `{ output, type, name, record }` (the type the input was read as, and the
 * record of characters that could not be converted).
 */
export function convertWithRecord(bytes, options) {
  need();
  const plan = conversionPlan(options);
  const input = asBytes(bytes);
  applyOptions(shared, plan);
  wasm.tkvjs_output_reserve(shared, outputEstimate(plan, input.length));
  const status = withInput(input, (p, n) => wasm.tkvjs_convert(shared, p, n, plan.inType, plan.to, plan.force));
  return finish(shared, status, takeOutput(shared), plan);
}

/** Converts a text to another encoding; see index.d.ts for the options. */
export function convert(bytes, options) {
  return convertWithRecord(bytes, options).output;
}

/** Decodes a text of any supported encoding (judged unless `from` is given) to a string. */
export function decode(bytes, options = {}) {
  // Through UTF-16LE: a real conversion from every source (so undecodable
  // input is replaced and recorded as in convert), and the string's own form.
  const { output } = convertWithRecord(bytes, { ...options, to: 24 });
  return utf16String(output);
}

/** Encodes a string in the given encoding. */
export function encode(text, options) {
  if (typeof text !== 'string') throw new TypeError('tkv: encode takes a string');
  return convert(new TextEncoder().encode(text), { ...options, from: 20, hint: undefined });
}

// Node.js's Buffer makes the string several times faster than its
// TextDecoder; browsers have a fast TextDecoder.
const NodeBuffer = typeof globalThis.Buffer === 'function' && typeof globalThis.Buffer.from === 'function' ? globalThis.Buffer : null;
let utf16 = null;
function utf16String(bytes) {
  if (NodeBuffer) return NodeBuffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('utf16le');
  return (utf16 ??= new TextDecoder('utf-16le')).decode(bytes);
}

// ---------------------------------------------------------------------------
// The converter behind the streams.  Each stream runs one conversion of the
// library's reader interface in an instance of the module of its own: the
// library asks for input through tkvjs_read; when no piece is at hand the
// call is suspended (Asyncify: the instance's stack is saved and unwound)
// and resumed when the next piece or the end arrives.  With a given input
// type ("from") output comes as input arrives and memory stays bounded;
// input to be judged is kept in the instance's memory until it has been
// read and judged (the library keeps it so; there are no files to spill to).
// push() and end() return the output ready so far.
// ---------------------------------------------------------------------------

const ASYNCIFY_UNWINDING = 1;
const ASYNCIFY_REWINDING = 2;
const ASYNCIFY_STACK = 128 * 1024; // saved frames of the suspended call

function unconvertibleError(plan, record, output) {
  return new TkvError(
    `tkv: ${record.count} character(s) cannot be converted to ${typeName(plan.to)}; the first at byte ${record.firstIndex}`,
    { code: 'EUNCONVERTIBLE', record, output },
  );
}

export function openStreamConverter(options) {
  need();
  const plan = conversionPlan(options); // bad options fail here, before any input
  const pieces = []; // input not yet read by the library
  let ended = false;
  let ex = null;
  let session = 0;
  let saved = 0; // Asyncify's data: where the suspended call's frames go
  let state = 'new'; // 'new', 'suspended', 'finished', 'failed'

  // The library's read function: a piece that is at hand, the end, or a
  // suspension until the next call of run().
  const read = (dst, length) => {
    if (ex.asyncify_get_state() === ASYNCIFY_REWINDING) ex.asyncify_stop_rewind();
    if (pieces.length) {
      const piece = pieces[0];
      const n = Math.min(length, piece.length);
      new Uint8Array(ex.memory.buffer, dst, n).set(piece.subarray(0, n));
      if (n === piece.length) pieces.shift();
      else pieces[0] = piece.subarray(n);
      return n;
    }
    if (ended) return 0;
    const frame = new Int32Array(ex.memory.buffer, saved, 2);
    frame[0] = saved + 8;
    frame[1] = saved + 8 + ASYNCIFY_STACK;
    ex.asyncify_start_unwind(saved);
    return 0; // not seen: the call is unwinding
  };

  const ready = (async () => {
    ex = await instantiateTkv(compiled, read);
    session = ex.tkvjs_open();
    saved = ex.tkvjs_alloc(8 + ASYNCIFY_STACK);
    if (!session || !saved) throw statusError(-4);
    applyOptions(session, plan, ex);
  })();

  // Runs the conversion until it needs input that has not come yet, or to
  // its end; returns the output written meanwhile.
  const run = () => {
    if (state === 'suspended') ex.asyncify_start_rewind(saved);
    const status = ex.tkvjs_convert_reader(session, plan.inType, plan.to, plan.force);
    const output = takeOutput(session, ex);
    if (ex.asyncify_get_state() === ASYNCIFY_UNWINDING) {
      ex.asyncify_stop_unwind();
      state = 'suspended';
      if (plan.strict) {
        const record = readRecord(results(session, ex));
        if (record.count > 0) {
          state = 'failed';
          throw unconvertibleError(plan, record, output);
        }
      }
      return { output, done: false };
    }
    state = 'finished';
    return { output, done: true, status };
  };

  const fail = (e) => {
    state = 'failed';
    pieces.length = 0;
    throw e;
  };

  const converter = {
    record: null,
    type: null,
    async push(chunk) {
      const bytes = asBytes(chunk).slice(); // the caller may reuse its buffer
      await ready;
      if (state === 'failed' || ended) throw new Error('tkv: the conversion has ended');
      if (!bytes.length || state === 'finished') return new Uint8Array(0);
      pieces.push(bytes);
      try {
        const { output, done, status } = run();
        if (done) return finish(session, status, output, plan, ex).output; // ended early: a failure
        return output;
      } catch (e) {
        return fail(e);
      }
    },
    async end() {
      await ready;
      if (state === 'failed' || ended) throw new Error('tkv: the conversion has ended');
      ended = true;
      try {
        const { output, status } = state === 'finished' ? { output: new Uint8Array(0), status: results(session, ex)[0] } : run();
        const result = finish(session, status, output, plan, ex);
        converter.record = result.record;
        converter.type = result.type;
        return result.output;
      } catch (e) {
        return fail(e);
      } finally {
        ex = null; // the instance goes with its memory
      }
    },
    close() {
      state = 'failed';
      pieces.length = 0;
      ready.then(() => {
        ex = null; // a suspended call is dropped with its instance
      }, () => {});
    },
    /** Bytes of the stream's instance memory (for tests). */
    memorySize: () => ex?.memory.buffer.byteLength ?? 0,
  };
  return converter;
}

// ---------------------------------------------------------------------------
// Web stream.
// ---------------------------------------------------------------------------

const TransformStreamBase =
  typeof TransformStream === 'function'
    ? TransformStream
    : class {
        constructor() {
          throw new Error('tkv: this environment has no TransformStream');
        }
      };

/**
 * A TransformStream that converts bytes: pipe a file's stream through it.
 * After the stream has ended, `record` and `type` tell what happened.
 */
export class ConvertStream extends TransformStreamBase {
  #converter;
  constructor(options) {
    const converter = openStreamConverter(options);
    super({
      async transform(chunk, controller) {
        const out = await converter.push(chunk);
        if (out.length) controller.enqueue(out);
      },
      async flush(controller) {
        const out = await converter.end();
        if (out.length) controller.enqueue(out);
      },
      cancel() {
        converter.close();
      },
    });
    this.#converter = converter;
  }

  get record() {
    return this.#converter.record;
  }

  get type() {
    return this.#converter.type;
  }
}
