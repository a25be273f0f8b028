// The page as a person uses it, in each engine this machine has (see
// engines.mjs; QUINTARO_ENGINES names some): node --test page.test.mjs,
// with QUINTARO_SITE naming the built site (its default lists made from
// the system dictionary) and QUINTARO_SCREENSHOTS a folder for the desktop
// and phone screenshots (made in Chromium). Each test serves the site on a
// port of its own: an origin of its own, with no service worker or cache
// of another test.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cp, mkdir, mkdtemp, open, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { serve } from './browser.mjs';
import { enginesHere, launch } from './engines.mjs';

const site = process.env.QUINTARO_SITE;
const shots = process.env.QUINTARO_SCREENSHOTS;
const require = createRequire(import.meta.url);
let fixtures;

before(async () => {
  fixtures = await mkdtemp(path.join(tmpdir(), 'quintaro-page-'));
  // Lists of the user's own: three, four, five and fifteen letters, with a
  // byte that is no UTF-8, a word that is markup and one that reads as a
  // message.
  const mine = path.join(fixtures, 'mine');
  await mkdir(mine);
  await writeFile(path.join(mine, 'X3'), 'BAT\nBIT\nDOG\nBUT\n');
  await writeFile(path.join(mine, 'X4'), Buffer.from('CAF\xe9\nCAFE\n\xc3\xa9\xc3\xa9\n', 'latin1'));
  await writeFile(path.join(mine, 'X5'), 'QUERY\nQUILL\r\n<img>\nZEBRA\néTAT\n');
  await writeFile(path.join(mine, 'X15'), 'No match found!\n');
  await writeFile(path.join(mine, 'notes.txt'), 'not a list\n');
});
after(async () => {
  if (fixtures) await rm(fixtures, { recursive: true });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A test of the page, which fails rather than hang when an engine stops
// answering.
const check = (name, ...rest) => {
  const fn = rest.pop();
  return test(name, { timeout: 180_000, ...rest[0] }, fn);
};

// Waits until fn (run in the page) gives something true, and gives it.
async function until(page, fn, arg, what = String(fn)) {
  // Long enough for an engine on a machine that runs the whole suite.
  for (let i = 0; i < 1200; ++i) {
    // A page that is navigating has no answer yet.
    const value = await page.eval(fn, arg).catch(() => null);
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`waited in vain for ${what}`);
}

const ready = (page) => until(page, () => document.documentElement.dataset.ready === 'true', null, 'the page');

// What the page shows: its status, the program's fault, and the words.
const shown = (page) =>
  page.eval(() => ({
    status: document.getElementById('status').textContent,
    fault: document.getElementById('fault').hidden ? '' : document.getElementById('fault').textContent,
    words: [...document.querySelectorAll('#results .word')].map((w) => w.textContent),
  }));

// Types a pattern as a person would, into an emptied field, and waits for
// the page's answer to it.
async function search(page, pattern, field = '#pattern') {
  await page.eval((f) => {
    const box = document.querySelector(f);
    box.value = '';
    box.focus();
    delete document.getElementById('status').dataset.done;
  }, field);
  await page.type(field, pattern);
  await until(
    page,
    ([f, p]) => document.querySelector(f).value === p && document.getElementById('status').dataset.done === 'true',
    [field, pattern],
    `the answer to ${pattern}`,
  ).catch(async (error) => {
    const [value, status] = await page.eval((f) => [document.querySelector(f).value, document.getElementById('status').textContent], field);
    throw new Error(`${error.message} (the field holds ${JSON.stringify(value)}, the status says ${JSON.stringify(status)})`);
  });
  return shown(page);
}

// Every server a test starts, closed at the end even where a test failed
// before closing its own.
const servers = new Set();
const serveOnce = async (root) => {
  const server = await serve(root);
  servers.add(server);
  return server;
};
after(async () => {
  for (const server of servers) await server.close();
});

// The site, served for one test; opened in engine at path.
async function visit(engine, options = {}, root = site) {
  const server = await serveOnce(root);
  const page = await engine.open(server.url + (options.path ?? ''), options);
  return { server, page };
}

for (const name of enginesHere()) {
  describe(name, () => {
    let engine;
    before(async () => {
      engine = await launch(name);
    });
    after(async () => {
      await engine?.close();
    });

    check('a pattern typed gives the words, and the page says in its words what else happened', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      assert.equal(await page.eval(() => document.activeElement.id), 'pattern');
      const field = await page.eval(() => {
        const p = document.getElementById('pattern');
        return [p.inputMode, p.getAttribute('autocapitalize'), p.spellcheck, p.maxLength];
      });
      assert.deepEqual(field, ['text', 'characters', false, 100]);
      assert.deepEqual(await search(page, 'cross?ord'), { status: '1 word fits', fault: '', words: ['CROSSWORD'] });
      // . is ? on a phone's first keyboard layer.
      assert.deepEqual((await search(page, 'c.t')).words, (await search(page, 'c?t')).words);
      const tooLong = await search(page, 'x'.repeat(21));
      assert.equal(tooLong.status, 'No list for 21 letters: the longest word is 20');
      assert.match(tooLong.fault, /\n\s*x{21}\n\s*\^$/);
      assert.deepEqual(await search(page, 'qqqqq'), { status: 'No word fits', fault: '', words: [] });
      const unclosed = await search(page, 'b[a');
      assert.equal(unclosed.status, 'This search can’t be run:');
      assert.match(unclosed.fault, /\n {2}b\[a\n {3}\^$/);
      // Enter searches again, in the page: no form is sent anywhere.
      await search(page, 'b?t');
      await page.press('Enter');
      assert.match((await shown(page)).status, /^\d+ words fit$/);
      assert.equal(await page.eval(() => location.pathname + location.search), '/');
      assert.deepEqual(page.errors(), []);
      // Under its policy the page takes no HTML from a string, where the
      // engine has Trusted Types.
      const sink = await page.eval(() => {
        if (!globalThis.trustedTypes) return 'no Trusted Types';
        try {
          document.createElement('div').innerHTML = '<b>x</b>';
          return 'taken';
        } catch (error) {
          return error.name;
        }
      });
      assert.equal(sink, name === 'wpe' ? 'no Trusted Types' : 'TypeError');
      await page.close();
      await server.close();
    });

    check('the lists’ notice is linked from the footer, fetched only when followed, and kept offline then', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      await until(page, () => document.getElementById('offline').textContent.startsWith('Ready offline'));
      const notices = (await readdir(path.join(site, 'lists'))).filter((f) => /^NOTICE-[0-9a-f]{16}\.txt$/.test(f));
      assert.equal(notices.length, 1, notices.join(' '));
      const link = await page.eval(() => {
        const a = document.querySelector('footer a[href*="NOTICE"]');
        return a && { href: a.getAttribute('href'), text: a.textContent };
      });
      assert.deepEqual(link, { href: `lists/${notices[0]}`, text: 'their dictionary’s notice and terms' });
      assert.deepEqual(server.requests.filter((r) => r.path.includes('NOTICE')), []);
      const text = await readFile(path.join(site, 'lists', notices[0]), 'utf8');
      const read = () => until(page, () => location.pathname.includes('/lists/NOTICE-') && document.body?.textContent, null, 'the notice');
      await page.click('footer a[href*="NOTICE"]');
      assert.equal(await read(), text);
      // Once read, the service worker has it.
      await server.close();
      await page.reload();
      assert.equal(await read(), text);
      await page.close();
    });

    check('the buttons type ? and * and clear, from the keyboard too', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      await page.type('#pattern', 'cr');
      await page.click('.keys [data-insert="?"]');
      await page.type('#pattern', 'ss');
      await page.eval(() => document.querySelector('.keys [data-insert="*"]').focus());
      await page.press('Enter');
      await until(page, () => document.getElementById('pattern').value === 'cr?ss*');
      await until(page, () => document.getElementById('status').dataset.done === 'true');
      assert.ok((await shown(page)).words.includes('CROSSWORD'));
      assert.equal(await page.eval(() => document.activeElement.id), 'pattern');
      await page.eval(() => document.getElementById('clear').focus());
      await page.press('Enter');
      await until(page, () => document.getElementById('pattern').value === '');
      assert.deepEqual(await shown(page), { status: 'Type a pattern.', fault: '', words: [] });
      await page.close();
      await server.close();
    });

    check('every further field narrows the search', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      await page.click('#more-conditions summary');
      await until(page, () => document.getElementById('more-conditions').open);
      const anagram = await search(page, 'listen', '#anagram');
      assert.ok(anagram.words.includes('SILENT'), anagram.words.join(' '));
      assert.ok(anagram.words.every((w) => [...w].sort().join('') === 'EILNST'));
      await page.eval(() => {
        document.getElementById('anagram').value = '';
      });
      const made = await search(page, 'tca', '#from');
      assert.ok(made.words.includes('CAT') && made.words.includes('AT'), made.words.join(' '));
      await page.eval(() => {
        document.getElementById('from').value = '';
      });
      const zz = await search(page, '*zz*');
      const four = await search(page, '4', '#length');
      assert.deepEqual(four.words, zz.words.filter((w) => w.length === 4));
      const held = await search(page, 'j', '#with');
      assert.deepEqual(held.words, four.words.filter((w) => w.includes('J')));
      const none = await search(page, 'u', '#without');
      assert.deepEqual(none.words, held.words.filter((w) => !w.includes('U')));
      await page.close();
      await server.close();
    });

    check('the words come grouped by length, counted, marked, linked and copied', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      const zz = await search(page, '*zz*');
      const groups = await page.eval(() =>
        [...document.querySelectorAll('#results .group')].map((g) => ({
          heading: g.querySelector('h2').textContent,
          words: [...g.querySelectorAll('.word')].map((w) => w.textContent),
        })),
      );
      const total = groups.reduce((n, g) => n + g.words.length, 0);
      assert.equal(zz.status, `${total} words fit`);
      for (const g of groups) {
        const n = g.words[0].length;
        assert.equal(g.heading, `${n} letters · ${g.words.length}`);
        assert.ok(g.words.every((w) => w.length === n && w.includes('ZZ')));
      }
      assert.deepEqual(groups.map((g) => g.words[0].length), [...groups.map((g) => g.words[0].length)].sort((a, b) => a - b));
      // Counts in the reader's own way of writing numbers.
      const many = await search(page, '?????');
      const count = await page.eval(() => new Intl.NumberFormat().format(Number(document.querySelector('#results .count').textContent.replace(/\D/g, ''))));
      assert.equal(many.status, `${count} words fit`);
      // A ] first in a set, behind ! or ^ too, is one of its bytes: the
      // set ends at the ] after it, and the letter after that is given.
      for (const pattern of ['[]a]?b', '[!]a]?b', '[^]]?b']) {
        await search(page, pattern);
        const marked = await page.eval(() =>
          [...document.querySelectorAll('#results .word')].map((w) => [...w.querySelectorAll('.known')].map((k) => k.textContent).join(' ')),
        );
        assert.ok(marked.length > 0 && marked.every((known) => known === 'B'), `${pattern}: ${marked.join(', ')}`);
      }
      // The letters given apart from those filled in, a dictionary link,
      // and beside the word that has the focus, its copy button.
      await search(page, 'c?t');
      const cat = await page.eval(() => {
        const word = [...document.querySelectorAll('#results .word')].find((w) => w.textContent === 'CAT');
        word.focus();
        return {
          known: [...word.querySelectorAll('.known')].map((k) => k.textContent),
          filled: [...word.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent),
          href: word.href,
          target: word.target,
          rel: word.rel,
          copy: word.nextElementSibling.getAttribute('aria-label'),
        };
      });
      assert.deepEqual(cat, {
        known: ['C', 'T'],
        filled: ['A'],
        href: 'https://en.wiktionary.org/wiki/cat',
        target: '_blank',
        rel: 'noopener noreferrer',
        copy: 'Copy CAT',
      });
      // Copy, from the keyboard, announced to screen readers.
      await page.press('Tab');
      assert.equal(await page.eval(() => document.activeElement.getAttribute('aria-label')), 'Copy CAT');
      await page.press('Enter');
      const said = await until(page, () => document.getElementById('announce').textContent);
      if (name === 'chromium') {
        assert.equal(said, 'Copied CAT.');
        assert.equal(await page.eval(() => navigator.clipboard.readText()), 'CAT');
      } else {
        assert.match(said, /^(Copied CAT\.|CAT could not be copied: select it to copy it\.)$/);
      }
      // A long press on a word copies it, and opens no link.
      const opened = await page.eval(async () => {
        const word = [...document.querySelectorAll('#results .word')].find((w) => w.textContent === 'CAT');
        document.getElementById('announce').textContent = '';
        const touch = { bubbles: true, pointerType: 'touch', clientX: 1, clientY: 1 };
        word.dispatchEvent(new PointerEvent('pointerdown', touch));
        await new Promise((resolve) => setTimeout(resolve, 700));
        word.dispatchEvent(new PointerEvent('pointerup', touch));
        const click = new MouseEvent('click', { bubbles: true, cancelable: true });
        word.dispatchEvent(click);
        return !click.defaultPrevented;
      });
      assert.equal(opened, false);
      assert.match(await until(page, () => document.getElementById('announce').textContent), /^(Copied CAT\.|CAT could not be copied: select it to copy it\.)$/);
      await page.close();
      await server.close();
    });

    check('"Show more" adds the next words of the list, each once, until every one is shown', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      // ????? fits every word of X5, in its order.
      const first = await search(page, '?????');
      const list = await page.eval(async () => {
        const name = [...performance.getEntriesByType('resource')].map((e) => e.name).find((n) => /\/lists\/X5-/.test(n));
        return (await (await fetch(name)).text()).split(/\r?\n/).slice(0, -1);
      });
      assert.equal(first.words.length, 100);
      assert.deepEqual(first.words, list.slice(0, 100));
      await page.eval(() => document.querySelector('#results .more').focus());
      await page.press('Enter');
      assert.deepEqual((await shown(page)).words, list.slice(0, 1100));
      while (await page.eval(() => !document.querySelector('#results .more').hidden)) await page.click('#results .more');
      assert.deepEqual((await shown(page)).words, list);
      // A screen of words shown before, filled in anew by the next answers.
      const consonant = list.filter((w) => /^[B-DF-HJ-NP-TV-Z]/.test(w));
      assert.deepEqual((await search(page, '#????')).words, consonant.slice(0, 100));
      assert.deepEqual((await search(page, '?????')).words, list.slice(0, 100));
      assert.deepEqual((await search(page, '#????')).words, consonant.slice(0, 100));
      // Fewer words, then more, then fewer again.
      const q = list.filter((w) => w.startsWith('Q'));
      assert.ok(q.length > 0 && q.length < 100, String(q.length));
      assert.deepEqual((await search(page, '[Q]????')).words, q);
      assert.deepEqual((await search(page, '?????')).words, list.slice(0, 100));
      assert.deepEqual((await search(page, '[Q]????')).words, q);
      await page.close();
      await server.close();
    });

    check('an answer filled into the sections of the one before shows what it would show alone', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      // Each group: its heading, each word's text and known letters, its link.
      const groups = () =>
        page.eval(() =>
          [...document.querySelectorAll('#results .group')].map((g) => ({
            heading: g.querySelector('h2').textContent,
            words: [...g.querySelectorAll('.word')].map((w) => [
              w.textContent,
              [...w.querySelectorAll('.known')].map((k) => k.textContent).join(' '),
              w.getAttribute('href'),
            ]),
            more: g.querySelector('.more').hidden,
          })),
        );
      const clear = () =>
        page.eval(() => {
          const box = document.getElementById('pattern');
          box.value = '';
          box.dispatchEvent(new Event('input'));
        });
      await search(page, '*zz*');
      const zz = await groups();
      await search(page, 'c?t');
      const cat = await groups();
      await search(page, 'd?g');
      const dog = await groups();
      assert.ok(zz.length > 2 && cat.length === 1 && dog.length === 1);
      assert.deepEqual(dog[0].words.find(([w]) => w === 'DOG'), ['DOG', 'D G', 'https://en.wiktionary.org/wiki/dog']);
      // From more groups to fewer and back, shown and emptied in between.
      for (const [pattern, want] of [['*zz*', zz], ['c?t', cat], ['*zz*', zz], ['d?g', dog], ['c?t', cat]]) {
        await clear();
        assert.deepEqual((await shown(page)).words, []);
        assert.deepEqual(await groups(), []);
        await search(page, pattern);
        assert.deepEqual(await groups(), want, pattern);
        await search(page, pattern);
        assert.deepEqual(await groups(), want, pattern);
      }
      await page.close();
      await server.close();
    });

    check('the word under the mouse keeps its copy button, for the word it shows now', { skip: name !== 'chromium' }, async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      // The word the copy button stands beside, and what it says.
      const copy = () =>
        page.eval(() => {
          const button = document.querySelector('#results .copy');
          return button && [button.parentElement.querySelector('.word').textContent, button.getAttribute('aria-label')];
        });
      await search(page, 'c?t');
      const box = await page.raw.locator('#results .word').first().boundingBox();
      await page.raw.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      assert.deepEqual(await until(page, () => document.querySelector('#results .copy') !== null).then(copy), ['CAT', 'Copy CAT']);
      // A pattern pasted, the mouse still: each answer fills in the item
      // under it, of the same shape or another.
      for (const pattern of ['d?g', 'c?t', 'c??', 'b?t']) {
        await page.eval((p) => {
          const box = document.getElementById('pattern');
          delete document.getElementById('status').dataset.done;
          box.value = p;
          box.dispatchEvent(new Event('input'));
        }, pattern);
        await until(page, () => document.getElementById('status').dataset.done === 'true');
        const first = (await shown(page)).words[0];
        const label = (word) => document.querySelector('#results .copy')?.getAttribute('aria-label') === `Copy ${word}`;
        await until(page, label, first, `the copy button of ${first}`);
        assert.deepEqual(await copy(), [first, `Copy ${first}`], pattern);
      }
      await page.close();
      await server.close();
    });

    check('an answer that comes after the field was emptied is not shown', async () => {
      const server = await serveOnce(site);
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      server.intercept = async (file) => {
        if (/^\/lists\/X7-/.test(file)) await held;
        return false;
      };
      const page = await engine.open(server.url);
      await ready(page);
      await page.type('#pattern', '???????');
      await until(page, () => document.getElementById('status').textContent === 'Reading the list X7…');
      await page.eval(() => {
        const box = document.getElementById('pattern');
        box.value = '';
        box.dispatchEvent(new Event('input'));
      });
      release();
      await until(page, () => performance.getEntriesByType('resource').some((e) => /\/lists\/X7-/.test(e.name)));
      await page.eval(() => new Promise((resolve) => setTimeout(resolve, 100)));
      assert.deepEqual(await shown(page), { status: 'Type a pattern.', fault: '', words: [] });
      await page.close();
      await server.close();
    });

    check('the own lists are the files chosen, in their order or A–Z, shown as text whatever their bytes', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      const mine = path.join(fixtures, 'mine');
      const files = (await readdir(mine)).map((f) => path.join(mine, f));
      await page.files('#own-files', files);
      await until(page, () => document.getElementById('own-status').textContent === 'Using your lists: X3 X4 X5 X15.');
      await until(page, () => document.getElementById('status').dataset.done === 'true');
      assert.deepEqual((await search(page, 'b?t')).words, ['BAT', 'BIT', 'BUT']);
      // The list's order (best first), or A–Z.
      assert.deepEqual((await search(page, '???')).words, ['BAT', 'BIT', 'DOG', 'BUT']);
      await page.click('input[name="order"][value="az"]');
      assert.deepEqual((await shown(page)).words, ['BAT', 'BIT', 'BUT', 'DOG']);
      await page.click('input[name="order"][value="list"]');
      assert.deepEqual((await shown(page)).words, ['BAT', 'BIT', 'DOG', 'BUT']);
      // A byte that is no UTF-8 is shown as such, and only that word's.
      assert.deepEqual((await search(page, '????')).words, ['CAFE9', 'CAFE', 'éé']);
      assert.equal(await page.eval(() => document.querySelector('#results .byte').textContent), 'E9');
      // Markup is text, and a word spelled as a message is a word.
      assert.deepEqual((await search(page, '<*')).words, ['<img>']);
      // A letter of more than one byte in the pattern is as many of its
      // places: the letters after it are marked where they stand.
      assert.deepEqual((await search(page, 'éta?')).words, ['éTAT']);
      assert.deepEqual(await page.eval(() => [...document.querySelectorAll('#results .known')].map((k) => k.textContent)), ['T', 'A']);
      assert.equal(await page.eval(() => document.querySelectorAll('#results img').length), 0);
      assert.deepEqual(await search(page, '?'.repeat(15)), { status: '1 word fits', fault: '', words: ['No match found!'] });
      assert.deepEqual(await search(page, 'cross?ord'), { status: 'No word fits', fault: '', words: [] });
      await page.files('#own-files', [path.join(mine, 'notes.txt')]);
      await until(page, () => document.getElementById('status').textContent.startsWith('No lists in the folder you chose'));
      await page.click('#site-lists');
      await until(page, () => document.getElementById('status').dataset.done === 'true' && document.getElementById('status').textContent === '1 word fits');
      assert.deepEqual((await shown(page)).words, ['CROSSWORD']);
      await page.close();
      await server.close();
    });

    check('an own list changed and chosen again is read anew, not as it was', async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      const dir = await mkdtemp(path.join(fixtures, 'changed-'));
      const file = path.join(dir, 'X3');
      // The file chosen, as a person chooses it again after changing it.
      const choose = async () => {
        await page.eval(() => {
          document.getElementById('own-status').textContent = '';
        });
        await page.files('#own-files', [file]);
        await until(
          page,
          () => document.getElementById('own-status').textContent === 'Using your lists: X3.' && document.getElementById('status').dataset.done === 'true',
          null,
          'the lists chosen',
        );
      };
      await writeFile(file, 'CAT\nCOT\n');
      await choose();
      assert.deepEqual((await search(page, '???')).words, ['CAT', 'COT']);
      assert.deepEqual((await search(page, 'c?t')).words, ['CAT', 'COT']);
      await writeFile(file, 'MAT\nMUD\nMOP\n');
      await choose();
      assert.deepEqual(await shown(page), { status: 'No word fits', fault: '', words: [] });
      assert.deepEqual(await search(page, '???'), { status: '3 words fit', fault: '', words: ['MAT', 'MUD', 'MOP'] });
      await page.close();
      await server.close();
    });

    check('an own list of more than 2 GB is read, a slice at a time', { skip: name !== 'chromium' }, async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      // Sparse: no disk is used. Lines of CAT and ZZZ, and 2 GiB and 1 MiB
      // of zeros between them (one line, too long to be a word).
      const big = await mkdtemp(path.join(fixtures, 'big-'));
      const file = path.join(big, 'X3');
      const handle = await open(file, 'w');
      await handle.write('CAT\n', 0);
      await handle.write('\nZZZ\n', 2 ** 31 + 2 ** 20);
      await handle.close();
      await page.files('#own-files', [file]);
      await until(page, () => document.getElementById('own-status').textContent === 'Using your lists: X3.');
      assert.deepEqual(await search(page, '???'), { status: '2 words fit', fault: '', words: ['CAT', 'ZZZ'] });
      await page.close();
      await server.close();
    });

    check('once the page says so, every list is there offline', async () => {
      // A first visit is offered no update, and never reloads itself under
      // what is being typed. The page is kept busy in short bursts, as by
      // searches typed, while its service worker (held back until the page
      // is ready) installs and takes control: WebKit then tells the page of
      // the control before it tells it that the worker was installed.
      const server = await serveOnce(site);
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      server.intercept = async (file) => {
        if (file === '/sw.js') await held;
        return false;
      };
      const page = await engine.open(server.url);
      await ready(page);
      release();
      await page.eval(async () => {
        for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) {
          const end = performance.now() + 40;
          while (performance.now() < end);
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
      });
      await until(page, () => document.getElementById('offline').textContent === 'Ready offline: every list is on this device.');
      await until(page, () => navigator.serviceWorker.controller !== null);
      const first = await page.eval(() => [document.getElementById('update').hidden, performance.getEntriesByType('navigation')[0].type]);
      assert.deepEqual(first, [true, 'navigate']);
      const online = [];
      for (let n = 1; n <= 20; ++n) online.push((await search(page, '?'.repeat(n))).status);
      // No server: the service worker serves the page, the module and the lists.
      await server.close();
      await page.reload();
      await ready(page);
      const offline = [];
      for (let n = 20; n >= 1; --n) offline.unshift((await search(page, '?'.repeat(n))).status);
      assert.deepEqual(offline, online);
      assert.ok(online.every((s) => /words? fit$/.test(s)), online.join('; '));
      await page.close();
    });

    check('the service worker keeps only the files of its build, each against the hash its name was made of', { skip: name !== 'chromium' }, async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      // The page's own request answered first.
      await until(page, () => document.getElementById('offline').textContent.startsWith('Ready offline'));
      await until(page, () => navigator.serviceWorker.controller !== null);
      const integrity = async (file) => `sha256-${createHash('sha256').update(await readFile(path.join(site, file))).digest('base64')}`;
      const named = async (file) => ({ url: file, integrity: await integrity(file) });
      const module = await named((await readdir(site)).find((f) => /^quintaro-find-[0-9a-f]{16}\.wasm$/.test(f)));
      const lists = await Promise.all((await readdir(path.join(site, 'lists'))).filter((f) => /^X\d+-/.test(f)).map((f) => named(`lists/${f}`)));
      assert.ok(lists.length > 1);
      const swapped = [{ ...lists[0], integrity: lists[1].integrity }, ...lists.slice(1)];
      const kept = (keep) =>
        page.eval(
          (files) =>
            new Promise((resolve) => {
              const heard = ({ data }) => {
                if (!data?.kept) return;
                navigator.serviceWorker.removeEventListener('message', heard);
                resolve(data.kept);
              };
              navigator.serviceWorker.addEventListener('message', heard);
              navigator.serviceWorker.controller.postMessage({ keep: files });
            }),
          keep,
        );
      assert.deepEqual(
        [await kept([module, ...lists]), await kept([module, ...swapped]), await kept(lists), await kept([module])],
        ['all', 'failed', 'failed', 'failed'],
      );
      await page.close();
      await server.close();
    });

    check('an engine without SIMD fetches the portable module, and only that one', { skip: name === 'webkit' }, async () => {
      // WPE has no SIMD; the others are told they have none.
      const init = name === 'wpe' ? undefined : 'WebAssembly.validate = () => false;';
      const { server, page } = await visit(engine, { init });
      await ready(page);
      assert.deepEqual((await search(page, 'cross?ord')).words, ['CROSSWORD']);
      const modules = server.requests.map((r) => r.path).filter((p) => p.endsWith('.wasm'));
      assert.ok(modules.length > 0 && modules.every((p) => /^\/quintaro-find-portable-[0-9a-f]+\.wasm$/.test(p)), modules.join(' '));
      await page.close();
      await server.close();
    });

    check('with SIMD, the page fetches that module alone', { skip: name === 'wpe' }, async () => {
      const { server, page } = await visit(engine);
      await ready(page);
      await until(page, () => document.getElementById('offline').textContent.startsWith('Ready offline'));
      const modules = server.requests.map((r) => r.path).filter((p) => p.endsWith('.wasm'));
      assert.ok(modules.length > 0 && modules.every((p) => /^\/quintaro-find-[0-9a-f]+\.wasm$/.test(p)), modules.join(' '));
      await page.close();
      await server.close();
    });

    check('a module or worker that fails to load says so, and tries again on demand', async () => {
      const server = await serveOnce(site);
      let broken = true;
      let workerBroken = true;
      // No service worker here, so that the worker's script comes from the
      // server: the page's script is fetched once for the page, and again
      // for the worker.
      let pageScript = false;
      server.intercept = async (file, response) => {
        const forWorker = file === '/app.js' && pageScript;
        if (file === '/app.js') pageScript = true;
        if ((broken && /\.wasm$/.test(file)) || (workerBroken && forWorker) || file === '/sw.js') {
          response.writeHead(503).end();
          return true;
        }
        return false;
      };
      const page = await engine.open(server.url);
      await until(page, () => !document.getElementById('retry').hidden);
      assert.match((await shown(page)).status, /^The search could not be loaded \(.+\)\.$/);
      broken = false;
      await page.click('#retry');
      await ready(page);
      await page.files('#own-files', [path.join(fixtures, 'mine', 'X3')]);
      await until(page, () => !document.getElementById('retry').hidden);
      assert.match((await shown(page)).status, /^The search of your lists stopped: /);
      workerBroken = false;
      await page.click('#retry');
      await until(page, () => document.getElementById('own-status').textContent === 'Using your lists: X3.');
      assert.deepEqual((await search(page, 'b?t')).words, ['BAT', 'BIT', 'BUT']);
      await page.close();
      await server.close();
    });

    check('a new build replaces the old one whole, once the page reloads for it; a torn deploy installs nothing', async () => {
      const copy = await mkdtemp(path.join(fixtures, 'site-'));
      await cp(site, copy, { recursive: true });
      const { server, page } = await visit(engine, {}, copy);
      await ready(page);
      await until(page, () => navigator.serviceWorker.controller !== null);
      const old = await page.eval(() => caches.keys());
      const index = path.join(copy, 'index.html');
      const sw = path.join(copy, 'sw.js');
      const oldIndex = await readFile(index);
      const oldSw = await readFile(sw, 'utf8');
      const integrity = (bytes) => `sha256-${createHash('sha256').update(bytes).digest('base64')}`;
      const newIndex = Buffer.from(oldIndex.toString().replace('<title>', '<title>New: '));
      const version = oldSw.match(/version:"([0-9a-f]+)"/)[1];
      // Torn: the new service worker, but the old page beside it.
      await writeFile(sw, oldSw.replace(integrity(oldIndex), integrity(newIndex)).replaceAll(version, 'f'.repeat(16)));
      await page.eval(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        await r.update().catch(() => {});
        while (r.installing) await new Promise((resolve) => setTimeout(resolve, 50));
      });
      assert.equal(await page.eval(async () => (await navigator.serviceWorker.getRegistration()).waiting), null);
      assert.deepEqual(await page.eval(() => caches.keys()), old);
      // Whole: the old build serves the page until it reloads for the new one.
      await writeFile(index, newIndex);
      await page.reload();
      await ready(page);
      assert.doesNotMatch(await page.eval(() => document.title), /^New/);
      await until(page, () => !document.getElementById('update').hidden);
      await page.click('#reload');
      await until(page, () => document.title.startsWith('New: ') && document.documentElement.dataset.ready === 'true');
      const keys = await page.eval(() => caches.keys());
      assert.equal(keys.length, 1);
      assert.ok(keys[0].endsWith(' ' + 'f'.repeat(16)), keys[0]);
      assert.deepEqual((await search(page, 'cross?ord')).words, ['CROSSWORD']);
      await page.close();
      await server.close();
    });

    check('two builds on one origin keep their caches apart', async () => {
      const root = await mkdtemp(path.join(fixtures, 'origin-'));
      await cp(site, path.join(root, 'a'), { recursive: true });
      await cp(site, path.join(root, 'b'), { recursive: true });
      const { server, page } = await visit(engine, { path: 'a/' }, root);
      await ready(page);
      await until(page, () => navigator.serviceWorker.controller !== null);
      await page.goto(server.url + 'b/');
      await ready(page);
      await until(page, () => navigator.serviceWorker.controller !== null);
      const keys = await page.eval(() => caches.keys());
      assert.deepEqual(keys.map((k) => k.split(' ')[1].replace(/^http:\/\/[^/]+/, '')).sort(), ['/a/', '/b/']);
      await page.close();
      await server.close();
    });

    check('at phone width nothing scrolls sideways, the words show above the keyboard, and axe finds nothing', async () => {
      // WPE 2.38 takes no colour scheme from its platform (its pages are
      // always light), and neither cog's options nor WebDriver classic can
      // ask for another. Its Web Inspector can (Page.setForcedAppearance,
      // through the server that cog starts for WEBKIT_INSPECTOR_HTTP_SERVER),
      // but that server takes the place of the one WPEWebDriver drives cog
      // through: a cog has the one or the other. So no dark scheme in WPE.
      for (const dark of name === 'wpe' ? [false] : [false, true]) {
        const { server, page } = await visit(engine, { width: 360, height: 740, dark });
        await ready(page);
        await search(page, '?'.repeat(20));
        const [scroll, inner] = await page.eval(() => [document.documentElement.scrollWidth, innerWidth]);
        assert.ok(scroll <= inner, `${scroll} px wide in ${inner}`);
        assert.equal(await page.eval(() => matchMedia('(prefers-color-scheme: dark)').matches), dark);
        // An open keyboard leaves some 400 px of the 740. The window is as
        // narrow as the engine lets it be: 360 px, or MiniBrowser's 447.
        await search(page, 'c?t');
        const { width, bottom } = await page.eval(() => ({
          width: innerWidth,
          bottom: document.querySelector('#results .word').getBoundingClientRect().bottom,
        }));
        assert.equal(width, name === 'webkit' ? 447 : 360);
        assert.ok(bottom <= 400, `the first word ends at ${bottom} px`);
        await page.script(await readFile(require.resolve('axe-core/axe.min.js'), 'utf8'));
        const violations = await page.eval(async () =>
          globalThis.axe ? (await axe.run()).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`) : ['no axe'],
        );
        assert.deepEqual(violations, [], dark ? 'dark' : 'light');
        await page.close();
        await server.close();
      }
    });

    check('screenshots at desktop width and, dark, at phone width', { skip: !shots || name !== 'chromium' }, async () => {
      await mkdir(shots, { recursive: true });
      for (const [shot, options] of [
        ['desktop', { width: 1000, height: 640 }],
        ['phone', { width: 360, height: 640, dark: true }],
      ]) {
        const { server, page } = await visit(engine, options);
        await ready(page);
        await search(page, '??zz??');
        await page.screenshot(path.join(shots, `${shot}.png`));
        await page.close();
        await server.close();
      }
    });
  });
}
