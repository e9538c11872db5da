/**
 * tkv: judging and converting Japanese text encodings with the WebAssembly
 * build of libtkv.  Importing the package loads the module; every function
 * is synchronous.
 */

/**
 * An encoding: a short name of the tool ("s", "e", "u8", "ul", ...), a formal
 * name ("Shift_JIS", "CP932", "EUC-JP", "ISO-2022-JP", "UTF-16LE-BOM", ...),
 * both in any letter case, a name the library prints ("UTF8",
 * "Shift_JIS(CP932)", "ASCII", ...), or a code type number (1 to 13, 20 to 29).
 */
export type Encoding = string | number;

export type LineEnding = 'LF' | 'CR' | 'CRLF';

export interface Detection {
  /**
   * The code type (0 for empty input, 1 ASCII, 2 to 13 the legacy encodings,
   * 20 to 29 the Unicode forms), or, when the evidence does not separate the
   * last candidates, the set of their flags (64 or more), as the library
   * returns them.
   */
  type: number;
  /** The formal name of the type; for an undecided text the candidates' names joined by ";". */
  name: string;
  /** One name when decided, several when undecided, none for empty input. */
  candidates: string[];
  /** The kinds of line endings found; null when the type is undecided (they depend on it). */
  lineEndings: LineEnding[] | null;
}

export interface ConvertOptions {
  /** The encoding to write. */
  to: Encoding;
  /** Read the input as this encoding instead of judging it. */
  from?: Encoding | null;
  /** Judge the input, preferring this encoding among the candidates. */
  hint?: Encoding | null;
  /** Line endings to write; "keep" (the default) leaves them as they are. */
  lineEndings?: LineEnding | 'keep' | Lowercase<LineEnding>;
  /** Write half-width katakana as full-width ones. */
  widenKatakana?: boolean;
  /** Compose decomposed kana and letters (as macOS writes them, UTF8-MAC). */
  compose?: boolean;
  /**
   * Characters the target cannot hold and input that cannot be decoded (the
   * library's error policy): "replace" writes "?" (the default), "ignore"
   * writes nothing, "strict" stops at the first one and throws a TkvError
   * with code "ECHAR", the output before it and the record of it.
   */
  errors?: 'replace' | 'ignore' | 'strict';
}

export interface StreamOptions extends ConvertOptions {
  /**
   * Judged streams (no `from`): judge once this many bytes are held and
   * convert from then on, instead of holding the whole input until its end.
   */
  holdLimit?: number;
}

export type DecodeOptions = Omit<ConvertOptions, 'to'>;
export type EncodeOptions = Omit<ConvertOptions, 'from' | 'hint'>;

/**
 * The characters that could not be converted: their number, and the first and last with their input byte offsets.
 * Offsets are counted in 64 bits by the library and given as numbers, exact up to 2^53 (far beyond any stream);
 * the count stops at 2,147,483,647 instead of wrapping.
 */
export interface ConversionRecord {
  count: number;
  /** Byte offset in the input of the first one; -1 when there is none. */
  firstIndex: number;
  lastIndex: number;
  /** The UTF-16 value of a character the target lacks, or the input code of one that could not be decoded; -1 when there is none. */
  firstCode: number;
  lastCode: number;
}

export interface ConversionResult {
  output: Uint8Array;
  /** The type the input was read as (judged, or given as "from"). */
  type: number;
  name: string;
  record: ConversionRecord;
}

export type BytesLike = Uint8Array | ArrayBufferView | ArrayBuffer;

export function detect(bytes: BytesLike, hint?: Encoding | null): Detection;
export function convert(bytes: BytesLike, options: ConvertOptions): Uint8Array;
export function convertWithRecord(bytes: BytesLike, options: ConvertOptions): ConversionResult;
export function decode(bytes: BytesLike, options?: DecodeOptions): string;
export function encode(text: string, options: EncodeOptions): Uint8Array;

/** The code type of a name or number; throws a RangeError for anything else. */
export function lookupType(name: Encoding): number;
/** The formal name of a code type; "Unknown" for a number that is none. */
export function typeName(type: number): string;

export interface EncodingInfo {
  readonly type: number;
  readonly name: string;
  readonly shortNames: readonly string[];
  /** Bytes of the encoding's code unit: 1, 2 (UTF-16) or 4 (UTF-32). */
  readonly unitBytes: number;
  /** Whether the encoding is written with a byte-order mark. */
  readonly bom: boolean;
}
/** Every encoding a conversion reads or writes, from the library's registry. */
export const encodings: readonly EncodingInfo[];

/**
 * A TransformStream of bytes that converts them: `file.stream().pipeThrough(new ConvertStream({ to: 'UTF-8' }))`.
 * With `from` given, output comes as input arrives, in constant memory;
 * input to be judged is held until its end (or `holdLimit`): in Node.js in
 * memory up to 4 MiB and then in a temporary file, in browsers in memory.
 * `type` is the input type as soon as it is known (given, or judged: at
 * `holdLimit` or the end); `record` tells, after the end, what could not be
 * converted.
 */
export class ConvertStream extends TransformStream<BufferSource, Uint8Array> {
  constructor(options: StreamOptions);
  readonly record: ConversionRecord | null;
  readonly type: number | null;
}

export type TkvErrorCode = 'ECHAR' | 'EUNDECIDED' | 'EUEXPEOD' | 'EALLOC' | 'EWOPEN' | 'EWRITE' | string;

export class TkvError extends Error {
  /**
   * The library's name of its status: "ECHAR" (errors: "strict"), "EUEXPEOD"
   * (the input ends inside a character), "EWOPEN"/"EWRITE" (a judged stream's
   * temporary file), ...; or "EUNDECIDED" (the type could not be judged).
   */
  code: TkvErrorCode;
  /** The library's status: negative, or the undecided set of flags. */
  status?: number;
  /** The record of unconvertible characters (with "ECHAR": the one that stopped the conversion). */
  record?: ConversionRecord;
  /** What was converted before the error. */
  output?: Uint8Array;
  /** With "EUNDECIDED": the candidates' names. */
  candidates?: string[];
}

export interface TkvDecoderOptions {
  /** Throw a TypeError for input that cannot be decoded instead of writing "?". */
  fatal?: boolean;
}

/**
 * A decoder shaped like TextDecoder, on the library's coder.  The label is
 * any encoding name the package accepts, or "auto" (the default) to judge
 * the input; judged text comes once the input has ended, as the judgement
 * needs all of it (held as in ConvertStream).  Decoders dropped halfway
 * give their memory back when they are collected.
 */
export class TkvDecoder {
  constructor(label?: Encoding | 'auto', options?: TkvDecoderOptions);
  /** The formal name of the encoding ("Shift_JIS", "EUC-JP", ...), or "auto". */
  readonly encoding: string;
  readonly fatal: boolean;
  /**
   * Decodes a piece of input.  With `stream: true` a character cut off at the
   * end is kept for the next call; the last call (without `stream`) ends the
   * text and makes the decoder ready for a new one.
   */
  decode(input?: BufferSource, options?: { stream?: boolean }): string;
}

/** A TransformStream of bytes to strings shaped like TextDecoderStream, with the labels of TkvDecoder. */
export class TkvDecoderStream extends TransformStream<BufferSource, string> {
  constructor(label?: Encoding | 'auto', options?: TkvDecoderOptions);
  readonly encoding: string;
  readonly fatal: boolean;
}
