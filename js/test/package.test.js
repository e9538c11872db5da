// The package as a user gets it: `npm pack`, installed from the tarball
// into a fresh folder (no network: it has no dependencies), and used from
// there by its name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { jsRoot } from './helpers.js';

const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });

test('npm pack gives a tarball that installs and works in a fresh folder', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tkv-pack-'));
  try {
    npm(['pack', '--pack-destination', dir], jsRoot);
    const [tarball] = readdirSync(dir).filter((f) => f.endsWith('.tgz'));
    assert.ok(tarball, 'a tarball');
    const app = join(dir, 'app');
    execFileSync('mkdir', [app]);
    writeFileSync(join(app, 'package.json'), JSON.stringify({ name: 'app', version: '1.0.0', type: 'module', private: true }));
    npm(['install', '--offline', join(dir, tarball)], app);
    writeFileSync(
      join(app, 'main.js'),
      `import { convert, decode, encodings, TkvDecoder } from '@pelkin/tkv';
       import { ConvertTransform } from '@pelkin/tkv/node';
       import { Readable } from 'node:stream';
       const sjis = convert(new TextEncoder().encode('日本語テキスト\\n'.repeat(50)), { from: 'UTF-8', to: 'Shift_JIS' });
       let streamed = '';
       for await (const piece of Readable.from([sjis.subarray(0, 7), sjis.subarray(7)]).pipe(new ConvertTransform({ to: 'UTF-8' }))) streamed += piece;
       console.log(JSON.stringify({
         decoded: decode(sjis).slice(0, 8),
         decoder: new TkvDecoder('CP932').decode(sjis.subarray(0, 4)),
         streamed: streamed.length,
         encodings: encodings.length,
       }));`,
    );
    const got = JSON.parse(execFileSync(process.execPath, ['main.js'], { cwd: app, encoding: 'utf8' }));
    assert.deepEqual(got, { decoded: '日本語テキスト\n', decoder: '日本', streamed: 8 * 50, encodings: 22 });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
