import { Transform, TransformOptions } from 'node:stream';
import { StreamOptions, ConversionRecord } from './index.js';

export * from './index.js';

/**
 * A Transform stream that converts bytes:
 * `createReadStream(path).pipe(new ConvertTransform({ to: 'UTF-8' }))`.
 * Other fields of the options go to stream.Transform.
 */
export class ConvertTransform extends Transform {
  constructor(options: StreamOptions & Omit<TransformOptions, 'transform' | 'flush'>);
  readonly record: ConversionRecord | null;
  readonly type: number | null;
}

export function createConvertTransform(options: StreamOptions & Omit<TransformOptions, 'transform' | 'flush'>): ConvertTransform;
