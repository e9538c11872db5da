// The page in headless Chromium, opened from its folder (file://): files
// chosen and dropped are judged as the native tool judges them, and the
// downloads are byte for byte what the tool writes.  CHROMIUM names the
// browser (default /usr/bin/chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../../scripts/chromium.mjs';
import { jsRoot, nativeTool, repoPath } from '../helpers.js';

const tool = nativeTool();
const pageUrl = pathToFileURL(join(jsRoot, 'web', 'index.html')).href;
const sjisFile = repoPath('data/samples/sample.sjis.txt');
const eucFile = repoPath('data/samples/sample.eucjp.txt');
const utf16File = repoPath('tests/data/convert/corpus_crlf.utf16le');

function toolOutput(file, args) {
  try {
    return execFileSync(tool, [...args, file], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 26 });
  } catch (e) {
    return e.stdout; // exit 1: some characters could not be converted
  }
}

function toolJudgement(file) {
  try {
    return execFileSync(tool, ['-E', '-h', '-q', '-l', file]).toString().trim();
  } catch (e) {
    return e.stdout.toString().trim(); // the tool's exit status is not 0 for every judgement
  }
}

let browser;
let page;
const requests = [];

before(async () => {
  browser = await launchChromium();
  page = browser.page;
  page.on('request', (r) => requests.push(r.url()));
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  assert.deepEqual(problems, []);
});

after(async () => {
  await browser?.close();
});

test('opened before the build, the page says to run npm run build', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tkv-page-'));
  try {
    for (const f of ['index.html', 'style.css', 'missing.js']) copyFileSync(join(jsRoot, 'web', f), join(dir, f));
    const bare = await browser.context.newPage();
    await bare.goto(pathToFileURL(join(dir, 'index.html')).href);
    assert.match(await bare.textContent('#status'), /run npm run build/);
    await bare.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

async function convertCard(index, { to, endings = 'keep', widen = false }) {
  await page.selectOption('#target', String(to));
  await page.selectOption('#endings', endings);
  await page.setChecked('#widen', widen);
  const card = page.locator('.card').nth(index);
  const [download] = await Promise.all([page.waitForEvent('download'), card.locator('.convert').click()]);
  const bytes = readFileSync(await download.path());
  return { bytes, name: download.suggestedFilename(), result: await card.locator('.result').textContent() };
}

test('chosen files are judged as the tool judges them, and shown', async () => {
  await page.setInputFiles('#files', [sjisFile, eucFile]);
  await page.waitForSelector('.card:nth-child(2)');
  const cards = page.locator('.card');
  const expected = {
    [sjisFile]: { encoding: 'CP932', endings: 'LF' },
    [eucFile]: { encoding: 'EUC-JP', endings: 'LF' },
  };
  for (const [i, file] of [sjisFile, eucFile].entries()) {
    const card = cards.nth(i);
    assert.equal(await card.locator('.name').textContent(), basename(file));
    assert.equal(await card.locator('.encoding').textContent(), expected[file].encoding);
    assert.equal(await card.locator('.endings').textContent(), expected[file].endings);
    assert.match(toolJudgement(file), new RegExp(`^${expected[file].encoding.toLowerCase()} LF$`));
    assert.match(await card.locator('.preview').textContent(), /吾輩/);
  }
});

test('downloads are the bytes the tool writes', async () => {
  const cases = [
    [0, { to: 20, endings: 'CRLF' }, sjisFile, ['-d', 'u8', '-L', 'ad'], 'sample.sjis.UTF-8.txt'],
    [1, { to: 6, widen: true }, eucFile, ['-d', 's', '-k'], 'sample.eucjp.Shift_JIS.txt'],
    [0, { to: 2 }, sjisFile, ['-d', 'j'], 'sample.sjis.ISO-2022-JP.txt'],
  ];
  for (const [index, options, file, args, name] of cases) {
    const got = await convertCard(index, options);
    assert.equal(got.name, name);
    assert.ok(Buffer.compare(got.bytes, toolOutput(file, args)) === 0, `${name}: the download differs from the tool's output`);
  }
});

test('a dropped file is judged and converted, with the record shown', async () => {
  const bytes = [...readFileSync(utf16File)];
  const dataTransfer = await page.evaluateHandle((data) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(data)], 'dropped.txt'));
    return dt;
  }, bytes);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
  await page.waitForSelector('.card:nth-child(3)');
  const card = page.locator('.card').nth(2);
  assert.equal(await card.locator('.encoding').textContent(), 'UTF-16LE');
  const got = await convertCard(2, { to: 9, endings: 'LF' });
  assert.ok(Buffer.compare(got.bytes, toolOutput(utf16File, ['-d', 'e', '-L', 'a'])) === 0);
  // The corpus holds characters that EUC-JP lacks (emoji among them).
  assert.match(got.result, /\d+ characters could not be converted \(written as \?; the first at byte \d+\)/);
});

test('a large file is shown from its beginning, cut inside a character', async () => {
  // 'a' and 35,000 Shift_JIS あ: the first 64 KiB end after a lead byte.
  const bytes = [0x61, ...Array.from({ length: 35000 }, () => [0x82, 0xa0]).flat()];
  const dataTransfer = await page.evaluateHandle((data) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(data)], 'large.txt'));
    return dt;
  }, bytes);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
  const card = page.locator('.card').last();
  await card.locator('.preview').waitFor();
  assert.equal(await card.locator('.name').textContent(), 'large.txt');
  const preview = await card.locator('.preview').textContent();
  assert.match(preview, /^aあああ/);
  assert.ok(preview.length > 10000 && preview.length < 13000, `${preview.length} characters shown`);
});

test('the page fetched nothing but its own files', () => {
  assert.ok(requests.length >= 3, `${requests.length} requests seen`);
  for (const url of requests) assert.match(url, /^(file|blob|data):/, url);
});
