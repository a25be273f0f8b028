// The page as a person uses it, in headless Chromium: node --test
// page.test.mjs, with QUINTARO_SITE naming the built site (its default
// lists made from the system dictionary) and QUINTARO_SCREENSHOTS a folder
// for the desktop and phone screenshots.
import assert from 'node:assert/strict';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, serve } from './browser.mjs';

const site = process.env.QUINTARO_SITE;
const shots = process.env.QUINTARO_SCREENSHOTS;
let server;
let browser;
let fixtures;

before(async () => {
  server = await serve(site);
  browser = await launch();
  // A folder of the user's own: lists of three and five letters only.
  fixtures = await mkdtemp(path.join(tmpdir(), 'quintaro-page-'));
  await mkdir(path.join(fixtures, 'mine'));
  await writeFile(path.join(fixtures, 'mine', 'X3'), 'BAT\nBIT\nDOG\nBUT\n');
  await writeFile(path.join(fixtures, 'mine', 'X5'), 'QUERY\nQUILL\r\nZEBRA\n');
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (fixtures) await rm(fixtures, { recursive: true });
});

// A new page of its own, the site loaded and ready for a lookup.
async function open(options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(server.url);
  await page.waitForSelector('html[data-ready]');
  return { context, page, errors };
}

// Types a template as a person would and waits for the page's answer to it.
async function lookUp(page, template) {
  await page.fill('#template', '');
  await page.keyboard.type(template);
  await page.waitForFunction((t) => document.getElementById('status').dataset.template === t, template);
  return {
    status: await page.textContent('#status'),
    words: await page.$$eval('#words li', (items) => items.map((li) => li.textContent)),
  };
}

test('typed templates give the words and the messages the program writes', async () => {
  const { context, page, errors } = await open();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'template');
  assert.deepEqual(await lookUp(page, 'cross?ord'), { status: '1 word fits', words: ['CROSSWORD'] });
  const tooLong = await lookUp(page, 'x'.repeat(21));
  assert.deepEqual(tooLong, { status: 'Template word is too long!', words: [] });
  assert.deepEqual(await lookUp(page, 'qqqqq'), { status: 'No match found!', words: [] });
  // Enter looks up again, in the page: no form is sent anywhere.
  await lookUp(page, 'b?t');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').dataset.template === 'b?t');
  assert.match(await page.textContent('#status'), /^\d+ words fit$/);
  assert.equal(page.url(), server.url);
  assert.match(await page.textContent('#banner'), /^QUINTARO Version \d+\.\d+ · Published by/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('while a list is fetched, the page says which', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await context.route(/\/lists\/X7$/, async (route) => {
    await held;
    await route.continue();
  });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('html[data-ready]');
  await page.keyboard.type('???????');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Reading the list X7…');
  release();
  await page.waitForFunction(() => document.getElementById('status').dataset.template === '???????');
  assert.match(await page.textContent('#status'), /^\d+ words fit$/);
  await context.close();
});

test('a long answer shows its first words at once and the rest from the keyboard', async () => {
  const { context, page } = await open();
  const { status, words } = await lookUp(page, '?????');
  const total = Number(status.split(' ')[0]);
  assert.ok(total > 4000, status);
  assert.equal(words.length, 2000);
  await page.focus('#more');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#words li').count(), 4000);
  await context.close();
});

test('the own lists are the folder chosen, or the files chosen', async () => {
  const { context, page } = await open();
  await page.setInputFiles('#own-folder', path.join(fixtures, 'mine'));
  await page.waitForFunction(() => document.getElementById('own-status').textContent.includes('X3 X5'));
  assert.deepEqual(await lookUp(page, 'b?t'), { status: '3 words fit', words: ['BAT', 'BIT', 'BUT'] });
  assert.deepEqual(await lookUp(page, 'qu???'), { status: '2 words fit', words: ['QUERY', 'QUILL'] });
  const none = await lookUp(page, 'cross?ord');
  assert.deepEqual(none, { status: "Can't find file for this length template!", words: [] });
  assert.deepEqual(await lookUp(page, 'cow'), { status: 'No match found!', words: [] });
  await page.click('#site-lists');
  assert.deepEqual(await lookUp(page, 'cross?ord'), { status: '1 word fits', words: ['CROSSWORD'] });
  await page.setInputFiles('#own-files', [path.join(fixtures, 'mine', 'X5')]);
  await page.waitForFunction(() => document.getElementById('own-status').textContent.includes('X5'));
  assert.equal((await lookUp(page, 'b?t')).status, "Can't find file for this length template!");
  await context.close();
});

test('after one visit the page works offline', async () => {
  const { context, page } = await open();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await lookUp(page, 'cross?ord');
  // The list read is kept once the service worker has it.
  await page.waitForFunction(async () => {
    for (const name of await caches.keys()) {
      if (await (await caches.open(name)).match('lists/X9')) return true;
    }
    return false;
  });
  await context.setOffline(true);
  await page.reload();
  await page.waitForSelector('html[data-ready]');
  assert.deepEqual(await lookUp(page, 'cross?ord'), { status: '1 word fits', words: ['CROSSWORD'] });
  await context.close();
});

test('where the engine refuses the SIMD128 module, the portable one runs', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const asked = [];
  await context.route(/quintaro(-portable)?\.wasm$/, (route) => {
    asked.push(new URL(route.request().url()).pathname);
    if (route.request().url().endsWith('/quintaro.wasm')) {
      // A module header and a section that no engine validates.
      const refused = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 0x7f, 1, 0]);
      return route.fulfill({ body: refused, contentType: 'application/wasm' });
    }
    return route.continue();
  });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('html[data-ready]');
  assert.deepEqual(await lookUp(page, 'cross?ord'), { status: '1 word fits', words: ['CROSSWORD'] });
  assert.deepEqual(asked, ['/quintaro.wasm', '/quintaro-portable.wasm']);
  await context.close();
});

test('a new build replaces the old one whole, once the page reloads for it', async () => {
  // A site of its own, changed as a new build would be.
  const copy = path.join(fixtures, 'site');
  await cp(site, copy, { recursive: true });
  const own = await serve(copy);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(own.url);
  await page.waitForSelector('html[data-ready]');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  const old = await page.evaluate(() => caches.keys());

  const index = path.join(copy, 'index.html');
  await writeFile(index, (await readFile(index, 'utf8')).replace('<title>', '<title>New: '));
  const sw = path.join(copy, 'sw.js');
  await writeFile(sw, (await readFile(sw, 'utf8')).replace(/quintaro-[0-9a-f]+/, 'quintaro-new'));
  // The old build serves the page until it reloads for the new one.
  await page.reload();
  await page.waitForSelector('html[data-ready]');
  assert.doesNotMatch(await page.title(), /^New/);
  await page.waitForSelector('#update:not([hidden])');
  await Promise.all([page.waitForEvent('load'), page.click('#reload')]);
  await page.waitForSelector('html[data-ready]');
  assert.match(await page.title(), /^New: /);
  assert.deepEqual(await page.evaluate(() => caches.keys()), ['quintaro-new']);
  assert.notDeepEqual(old, ['quintaro-new']);
  assert.deepEqual(await lookUp(page, 'cross?ord'), { status: '1 word fits', words: ['CROSSWORD'] });
  await context.close();
  await own.close();
});

test('at 360 px nothing scrolls sideways, and axe finds nothing in either scheme', async () => {
  const require = createRequire(import.meta.url);
  for (const colorScheme of ['light', 'dark']) {
    const { context, page } = await open({ viewport: { width: 360, height: 740 }, colorScheme });
    await lookUp(page, '????????????????????');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
    await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
    const violations = await page.evaluate(async () => (await axe.run()).violations);
    assert.deepEqual(
      violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`),
      [],
      colorScheme,
    );
    await context.close();
  }
});

test('screenshots at desktop width and, dark, at phone width', { skip: !shots }, async () => {
  await mkdir(shots, { recursive: true });
  for (const [name, options] of [
    ['desktop', { viewport: { width: 1000, height: 640 } }],
    ['phone', { viewport: { width: 360, height: 640 }, colorScheme: 'dark' }],
  ]) {
    const { context, page } = await open(options);
    await lookUp(page, '??zz??');
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
    await context.close();
  }
});
