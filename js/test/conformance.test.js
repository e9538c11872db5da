// The shared table of conversions and judgements (tests/conformance/
// cases.json), run against the package's API.  Every binding runs the same
// table, so the expected values are the table's, never this package's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as tkv from '../node.js';
import { repoPath } from './helpers.js';

const table = JSON.parse(readFileSync(repoPath('tests/conformance/cases.json'), 'utf8'));
const bytes = (hex) => Uint8Array.from(hex.match(/../g) ?? [], (h) => parseInt(h, 16));
const hex = (b) => Buffer.from(b.buffer, b.byteOffset, b.byteLength).toString('hex');

const optionsOf = (c) => ({
  to: c.to,
  from: c.from,
  hint: c.hint,
  errors: c.errors,
  lineEndings: c.newline,
  widenKatakana: c.widen,
  compose: c.compose,
});

function assertRecord(actual, expected, name) {
  assert.equal(actual.count, expected.count, `${name}: count`);
  if (expected.first_index === undefined) return;
  assert.deepEqual(
    [actual.firstIndex, actual.firstCode, actual.lastIndex, actual.lastCode],
    [expected.first_index, expected.first_code, expected.last_index, expected.last_code],
    `${name}: record`,
  );
}

test('conversions of the shared table', () => {
  for (const c of table.conversions) {
    const input = bytes(c.input);
    if (c.result === 0) {
      const r = tkv.convertWithRecord(input, optionsOf(c));
      assert.equal(hex(r.output), c.output, `${c.name}: output`);
      assert.equal(r.name, c.type, `${c.name}: type`);
      assertRecord(r.record, c.record, c.name);
      continue;
    }
    let error;
    assert.throws(() => tkv.convertWithRecord(input, optionsOf(c)), (e) => ((error = e), e instanceof tkv.TkvError), c.name);
    assert.equal(error.code, c.result, c.name);
    assert.equal(hex(error.output), c.output, `${c.name}: output before the error`);
    if (error.record) assertRecord(error.record, c.record, c.name);
  }
});

test('judgements of the shared table', () => {
  for (const d of table.detections) {
    const r = tkv.detect(bytes(d.input), d.hint);
    assert.equal(r.name, d.type, d.name);
    assert.deepEqual(r.candidates, d.candidates, d.name);
    assert.deepEqual(r.lineEndings, d.newlines, d.name);
  }
});
