// The JavaScript API over the WebAssembly build of libtkv: judging,
// converting, decoding and encoding, and the coder behind the streams.
// Every call is synchronous once initTkv() has resolved (index.js awaits it
// on import).  Names of code types and statuses, the error policy and the
// output sizing are the library's: this file reads them from its registry
// when the module loads and keeps no list of its own.
import { compileTkv, instantiateTkv } from './wasm.js';

// ---------------------------------------------------------------------------
// The module.
// ---------------------------------------------------------------------------

// Node.js's Buffer, where there is one: faster copies and strings.
const NodeBuffer = typeof globalThis.Buffer === 'function' && typeof globalThis.Buffer.from === 'function' ? globalThis.Buffer : null;

/** @type {any} */
let wasm = null;
let shared = 0; // the session of the one-shot calls
let spill = 0; // 1 when judged streams may spill to a temporary file
let loading = null;

/**
 * Loads the WebAssembly module (bytes, a compiled module, or a fetch
 * Response).  `options.files` ({ fs, tmpdir }: node:fs and a directory)
 * lets judged streams spill to a temporary file; without it they hold
 * their input in memory.  Later calls return at once.
 */
export function initTkv(source, options = {}) {
  if (!loading) {
    loading = (async () => {
      const module = await compileTkv(source);
      const exports = await instantiateTkv(module, options.files ?? null);
      const session = exports.tkvjs_open(0);
      if (!session) throw new Error('tkv: cannot create a context');
      wasm = exports;
      shared = session;
      spill = options.files ? 1 : 0;
      readRegistry();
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

function cString(p) {
  if (!p) return null;
  const bytes = heap();
  let end = p;
  while (bytes[end]) end++;
  return new TextDecoder().decode(bytes.subarray(p, end));
}

function withString(text, fn) {
  const bytes = new TextEncoder().encode(text + '\0');
  return withInput(bytes, (p) => fn(p));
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
  if (!p) throw statusError(STATUS.EALLOC);
  try {
    heap().set(bytes, p);
    return fn(p, bytes.length);
  } finally {
    wasm.tkvjs_free(p);
  }
}

// A copy of n bytes of the module's memory at `at`.  (slice() on the
// module's memory is several times slower than a copy into a new array;
// in Node.js a large array needs no zeroing first.)
function copyOut(at, n) {
  const out =
    NodeBuffer && n >= NodeBuffer.poolSize ? new Uint8Array(NodeBuffer.allocUnsafe(n).buffer, 0, n) : new Uint8Array(n);
  out.set(heap().subarray(at, at + n));
  return out;
}

const results = (session) => new Float64Array(wasm.memory.buffer, wasm.tkvjs_results(session), 10);

// ---------------------------------------------------------------------------
// Code types, from the library's registry.
// ---------------------------------------------------------------------------

// Statuses by the library's names, and the types strings go through: read
// from the registry on load.
const STATUS = {};
let TYPE_UTF8 = 0; // what strings are encoded from
let TYPE_UTF16LE = 0; // what strings are decoded from
const TKV_OUTPUT_FULL = 1; // tkv_coder_convert: call again with more room
const ERROR_POLICIES = ['replace', 'ignore', 'strict']; // TKV_ERRORS_REPLACE, _IGNORE, _STRICT

/** @type {Map<number, {type: number, flag: number, unitBytes: number, bom: boolean, name: string, shortNames: string[]}>} */
const TYPES = new Map();
const byName = new Map(); // names looked up so far, lower case
let emptyName = null; // the library's names of type 0 and of a number that is no type
let unknownName = null;

function readRegistry() {
  const words = wasm.tkvjs_alloc(9 * 4);
  try {
    // Types are small numbers below the 32 flag bits; the registry says which exist.
    for (let type = 0; type < 32; type++) {
      if (!wasm.tkvjs_type_info(type, words)) continue;
      const w = new Uint32Array(wasm.memory.buffer, words, 9);
      TYPES.set(type, {
        type,
        flag: w[0],
        unitBytes: w[2],
        bom: w[4] === 1,
        name: cString(w[6]),
        shortNames: [cString(w[5]), cString(w[8])].filter((n) => n !== null),
      });
    }
  } finally {
    wasm.tkvjs_free(words);
  }
  const libraryName = (type) => {
    const p = wasm.tkvjs_alloc(64);
    try {
      return wasm.tkvjs_type_name(type, p) > 0 ? cString(p) : null;
    } finally {
      wasm.tkvjs_free(p);
    }
  };
  emptyName = libraryName(0);
  unknownName = libraryName(-1);
  // Statuses are 0 and small negative numbers.
  for (let status = 0; status > -64; status--) {
    const name = cString(wasm.tkvjs_status_name(status));
    if (name) STATUS[name] = status;
  }
  TYPE_UTF8 = lookupType('UTF-8');
  TYPE_UTF16LE = lookupType('UTF-16LE');
  listEncodings();
}

/**
 * Every code type a conversion reads or writes, with its names, as the
 * library's registry gives them.  (ASCII, a judging result, is read and
 * written as UTF-8.)
 */
export const encodings = [];
function listEncodings() {
  for (const t of TYPES.values()) {
    if (t.shortNames.length === 0) continue; // ASCII: no name of the tool to convert with
    encodings.push(Object.freeze({ type: t.type, name: t.name, shortNames: Object.freeze([...t.shortNames]), unitBytes: t.unitBytes, bom: t.bom }));
  }
  Object.freeze(encodings);
}

/**
 * The code type named by a short or formal name (any letter case), a name
 * the library itself prints ("UTF8", "Shift_JIS(CP932)", "ASCII", ...), or a
 * type number.  Throws a RangeError for anything else.
 */
export function lookupType(name) {
  need();
  if (typeof name === 'number') {
    if (TYPES.has(name)) return name;
    throw new RangeError(`tkv: ${name} is not a code type (${[...TYPES.keys()].join(', ')})`);
  }
  if (typeof name !== 'string') throw new TypeError(`tkv: an encoding is a name or a type number, not ${typeof name}`);
  const key = name.toLowerCase();
  let type = byName.get(key);
  if (type === undefined) {
    type = name.length < 256 && !name.includes('\0') ? withString(name, (p) => wasm.tkvjs_lookup_type(p)) : -1;
    if (type < 0) throw new RangeError(`tkv: unknown encoding name ${JSON.stringify(name)}`);
    byName.set(key, type);
  }
  return type;
}

/** The formal name of a code type ("Shift_JIS", "UTF-16LE-BOM", ...); the library's name for 0 and others. */
export function typeName(type) {
  need();
  return TYPES.get(type)?.name ?? (type === 0 ? emptyName : unknownName);
}

// The names of the types whose flags an undecided judgement (64 or more) holds.
function candidateNames(result) {
  const names = [];
  for (const t of TYPES.values()) if ((result & t.flag) !== 0) names.push(t.name);
  return names;
}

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

/** An error of a judgement or conversion; `code` tells which (the library's status name). */
export class TkvError extends Error {
  constructor(message, details) {
    super(message);
    this.name = 'TkvError';
    Object.assign(this, details);
  }
}

const statusName = (status) => cString(wasm.tkvjs_status_name(status)) ?? `E${-status}`;

function statusError(status, output, record) {
  const code = statusName(status);
  let what = `the conversion failed (${code})`;
  if (status === STATUS.ECHAR && record) {
    what = `a character cannot be converted (${code}): code 0x${record.firstCode.toString(16)} at byte ${record.firstIndex}`;
  } else if (status === STATUS.EUEXPEOD) {
    what = `the input ends inside a character (${code})`;
  }
  return new TkvError(`tkv: ${what}`, { code, status, output, ...(record && { record }) });
}

function undecidedError(result) {
  const candidates = candidateNames(result);
  return new TkvError(`tkv: the input type could not be decided between ${candidates.join(', ')}; give "from" or "hint"`, {
    code: 'EUNDECIDED',
    status: result,
    candidates,
  });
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

function conversionPlan(options) {
  if (!options || options.to === undefined) throw new TypeError('tkv: give the target encoding as options.to');
  const errors = ERROR_POLICIES.indexOf(options.errors ?? 'replace');
  if (errors < 0) throw new RangeError(`tkv: errors is "replace", "ignore" or "strict", not ${JSON.stringify(options.errors)}`);
  const given = options.from !== undefined && options.from !== null;
  const holdLimit = options.holdLimit ?? 0;
  if (!(Number.isSafeInteger(holdLimit) && holdLimit >= 0)) throw new RangeError('tkv: holdLimit is a count of bytes');
  return {
    to: lookupType(options.to),
    inType: given ? lookupType(options.from) : options.hint == null ? 0 : lookupType(options.hint),
    force: given ? 1 : 0,
    ltype: lineEndingValue(options.lineEndings),
    widen: options.widenKatakana ? 1 : 0,
    compose: options.compose ? 1 : 0,
    errors,
    holdLimit,
  };
}

function applyOptions(session, plan) {
  wasm.tkvjs_set_options(session, plan.ltype, plan.widen, plan.compose, plan.errors);
}

function concat(pieces) {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// Input bytes handed to a coder at once, and the least output room it may
// be given: a call gets the room tkv_coder_max_output names, up to four
// times its input or this floor (held input that is converted at the end
// comes out in several rounds), so a stream's memory stays bounded.
const PUSH_SLICE = 16 << 20;
const ROOM_FLOOR = 1 << 20;

// A coder of the library: a stream, a TkvDecoder or one forced conversion,
// in a session of its own, or in `session` (the one-shot calls', which has
// no coder open between calls).  push() returns the output of the bytes
// given; finish() ends the input and returns the result.
class Coder {
  #session;
  #own;
  #done = false;

  constructor(plan, session = 0) {
    need();
    this.#own = !session;
    this.#session = session || wasm.tkvjs_open(spill);
    if (!this.#session) throw statusError(STATUS.EALLOC);
    applyOptions(this.#session, plan);
    const r = wasm.tkvjs_coder_open(this.#session, plan.inType, plan.to, plan.force);
    if (r < 0) {
      this.#release();
      throw statusError(r);
    }
    if (plan.holdLimit) wasm.tkvjs_coder_set_hold_limit(this.#session, plan.holdLimit);
    if (this.#own) openCoders.register(this, this.#session, this);
  }

  /** Output of `bytes`; with `last`, the output to the end (then call finish()). */
  push(bytes, last = false) {
    if (this.#done) throw new Error('tkv: the conversion has ended');
    const pieces = [];
    let at = 0;
    do {
      const n = Math.min(bytes.length - at, PUSH_SLICE);
      const sliceLast = last && at + n === bytes.length;
      const status = withInput(bytes.subarray(at, at + n), (p) => this.#convert(p, n, sliceLast, pieces));
      if (status < 0) this.#fail(status, concat(pieces));
      at += n;
    } while (at < bytes.length);
    return concat(pieces);
  }

  // Calls the coder until all of the n bytes at p are taken.
  #convert(p, n, last, pieces) {
    const s = this.#session;
    let taken = 0;
    for (;;) {
      const room = Math.max(1, Math.min(wasm.tkvjs_coder_max_output(s, n - taken), Math.max(ROOM_FLOOR, 4 * (n - taken))));
      const dst = wasm.tkvjs_output_reserve(s, room);
      if (!dst) return STATUS.EALLOC;
      const r = wasm.tkvjs_coder_convert(s, p + taken, n - taken, room, last ? 1 : 0);
      const [consumed, written] = results(s);
      if (written) pieces.push(copyOut(dst, written));
      taken += consumed;
      if (r !== TKV_OUTPUT_FULL) return r; // TKV_INPUT_EMPTY or a status
    }
  }

  /** The input type once it is known (given, or judged: at the hold limit or the end); null before. */
  get type() {
    if (this.#done) return null;
    const t = wasm.tkvjs_coder_type(this.#session);
    return t < 0 ? null : t;
  }

  /** Ends the conversion: { status, type, record, judgedEarly }; frees the coder. */
  finish() {
    const s = this.#session;
    const judgedEarly = wasm.tkvjs_coder_judged_early(s) === 1;
    const status = wasm.tkvjs_coder_close(s);
    const r = results(s);
    const outcome = { status, type: r[8], record: readRecord(r), judgedEarly };
    this.#release();
    return outcome;
  }

  /** Drops the conversion where it stands. */
  close() {
    if (this.#done) return;
    wasm.tkvjs_coder_close(this.#session);
    this.#release();
  }

  // A failing call: the result and record come from closing the coder.
  #fail(status, output) {
    const { record } = this.finish();
    throw statusError(status, output, record);
  }

  #release() {
    wasm.tkvjs_output_clear(this.#session);
    if (this.#own) {
      openCoders.unregister(this);
      wasm.tkvjs_close(this.#session);
    }
    this.#session = 0;
    this.#done = true;
  }
}

// Coders dropped without being ended or closed give their memory back when
// they are collected.
const openCoders = new FinalizationRegistry((session) => wasm.tkvjs_close(session));

// What a finished conversion gives: throws what the library makes an error,
// or returns the details.
function outcome(status, output, type, record) {
  if (status < 0) throw statusError(status, output, record);
  if (status >= 64) throw undecidedError(status);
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
  if (plan.force) {
    // A given type: the library's coder writes straight into a buffer of
    // the size it names, in one call.
    const coder = new Coder(plan, shared);
    let output;
    try {
      output = coder.push(input, true);
    } catch (e) {
      coder.close();
      throw e;
    }
    const { status, type, record } = coder.finish();
    return outcome(status, output, type, record);
  }
  // Judged: the library reads the buffer in place (a coder would copy it).
  applyOptions(shared, plan);
  const status = withInput(input, (p, n) => wasm.tkvjs_convert(shared, p, n, plan.inType, plan.to, plan.force));
  const size = wasm.tkvjs_output_size(shared);
  const at = wasm.tkvjs_output(shared);
  const output = copyOut(at, size);
  wasm.tkvjs_output_clear(shared);
  const r = results(shared);
  return outcome(status, output, r[8], readRecord(r));
}

/** Converts a text to another encoding; see index.d.ts for the options. */
export function convert(bytes, options) {
  return convertWithRecord(bytes, options).output;
}

/** Decodes a text of any supported encoding (judged unless `from` is given) to a string. */
export function decode(bytes, options = {}) {
  // Through UTF-16LE: a real conversion from every source (so undecodable
  // input is replaced and recorded as in convert), and the string's own form.
  const { output } = convertWithRecord(bytes, { ...options, to: TYPE_UTF16LE });
  return utf16String(output);
}

/** Encodes a string in the given encoding. */
export function encode(text, options) {
  if (typeof text !== 'string') throw new TypeError('tkv: encode takes a string');
  return convert(new TextEncoder().encode(text), { ...options, from: TYPE_UTF8, hint: undefined });
}

// Node.js's Buffer makes the string several times faster than its
// TextDecoder; browsers have a fast TextDecoder.
let utf16 = null;
export function utf16String(bytes) {
  if (NodeBuffer) return NodeBuffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('utf16le');
  return (utf16 ??= new TextDecoder('utf-16le')).decode(bytes);
}

// ---------------------------------------------------------------------------
// The converter behind the streams: a coder of the library, pushed piece by
// piece in the one instance of the module.  With a given input type
// ("from") output comes as input arrives, in constant memory; input to be
// judged is held by the coder until its end (or holdLimit): in memory up to
// the library's spill budget and then in a temporary file where the module
// has files (Node.js), in memory otherwise (browsers).
// ---------------------------------------------------------------------------

export function openStreamConverter(options) {
  need();
  const plan = conversionPlan(options); // bad options fail here, before any input
  let coder = new Coder(plan);
  const converter = {
    record: null,
    type: null,
    judgedEarly: false,
    /** The output of a piece of input. */
    push(chunk) {
      const bytes = asBytes(chunk);
      if (!coder) throw new Error('tkv: the conversion has ended');
      try {
        const output = coder.push(bytes);
        converter.type ??= coder.type;
        return output;
      } catch (e) {
        coder = null;
        throw e;
      }
    },
    /** Ends the input: the rest of the output; throws what the library makes an error. */
    end() {
      if (!coder) throw new Error('tkv: the conversion has ended');
      const c = coder;
      coder = null;
      const output = c.push(new Uint8Array(0), true);
      const { status, type, record, judgedEarly } = c.finish();
      converter.judgedEarly = judgedEarly;
      const result = outcome(status, output, type, record);
      converter.record = result.record;
      converter.type = result.type;
      return output;
    },
    close() {
      coder?.close();
      coder = null;
    },
  };
  return converter;
}

// ---------------------------------------------------------------------------
// Web stream.
// ---------------------------------------------------------------------------

export const TransformStreamBase =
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
      transform(chunk, controller) {
        const out = converter.push(chunk);
        if (out.length) controller.enqueue(out);
      },
      flush(controller) {
        const out = converter.end();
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
