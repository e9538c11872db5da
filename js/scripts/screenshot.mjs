// Takes web/screenshot.png: the page after converting the Shift_JIS sample
// to UTF-8 with CR LF line endings.  Needs a Japanese font for the text
// (Debian: fonts-ipafont-gothic or fonts-noto-cjk).
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.mjs';

const jsDir = new URL('..', import.meta.url).pathname;
const out = process.argv[2] ?? join(jsDir, 'web', 'screenshot.png');
const browser = await launchChromium();
try {
  const { page } = browser;
  await page.setViewportSize({ width: 1000, height: 760 });
  await page.goto(pathToFileURL(join(jsDir, 'web', 'index.html')).href);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#files', join(jsDir, '..', 'data', 'samples', 'sample.sjis.txt'));
  await page.waitForSelector('.card');
  await page.selectOption('#target', '20');
  await page.selectOption('#endings', 'CRLF');
  await Promise.all([page.waitForEvent('download'), page.click('.card .convert')]);
  await page.waitForSelector('.result[data-state="done"]');
  await page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
}
