// Showing an answer: a count for the whole and a group for each length,
// each word a link to its entry in a public dictionary, its letters that
// the pattern gave set apart from those the search filled in, and a button
// that copies it. Only the first words of each group are made at once;
// the rest come a thousand at a time, on demand. Nothing a list holds ever
// reaches the page as HTML: every word is text.
import { knownOf, piecesOf, sortedOf, wordOf } from './results.js';
import { state } from './state.js';

export const FIRST_SCREEN = 100;
export const MORE_AT_ONCE = 1000;
const DICTIONARY = 'https://en.wiktionary.org/wiki/';

// The reader's number format, made when first used: making it loads the
// engine's locale data, which would cost the page's start 15 to 20 ms.
let number = null;
export const count = (n) => (number ??= new Intl.NumberFormat()).format(n);
const $ = (id) => document.getElementById(id);
const el = (tag, className, text) => {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};

export function say(text, fault = '') {
  $('status').textContent = text;
  $('fault').textContent = fault;
  $('fault').hidden = !fault;
}

export function clearWords() {
  $('results').replaceChildren();
  $('order').hidden = true;
  state.answer = null;
}

const utf8Length = (c) => (c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);

// The words' text, with each byte that is not text as \xNN.
const textOf = (pieces) =>
  pieces.map((p) => p.text ?? `\\x${p.byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');

// A word's item, cloned from one made once: the word (a link, online) and
// its copy button.
const templates = new Map();
const templateOf = (online) => {
  if (!templates.has(online)) {
    const li = document.createElement('li');
    const word = el(online ? 'a' : 'span', 'word');
    if (online) {
      word.target = '_blank';
      word.rel = 'noopener noreferrer';
    }
    const copy = el('button', 'copy', 'Copy');
    copy.type = 'button';
    li.append(word, copy);
    templates.set(online, li);
  }
  return templates.get(online);
};

// Appends text (at byte at of its word) to word, in runs of known letters
// (each run an element) and letters filled in (text, which costs less).
function appendMarked(word, text, known, at) {
  let from = 0;
  for (let i = 0; i <= text.length; ++i) {
    const edge = i === text.length || (i > from && known[at + i] !== known[at + i - 1]);
    if (!edge) continue;
    const run = text.slice(from, i);
    if (run) word.append(known[at + from] === true ? el('span', 'known', run) : run);
    from = i;
  }
}

const isAscii = (bytes) => {
  for (let i = 0; i < bytes.length; ++i) if (bytes[i] >= 0x80) return false;
  return true;
};

function wordItem(bytes, known, online) {
  const li = templateOf(online).cloneNode(true);
  const word = li.firstChild;
  const copy = li.lastChild;
  let text;
  if (isAscii(bytes)) {
    text = String.fromCharCode.apply(null, bytes);
    appendMarked(word, text, known, 0);
  } else {
    const pieces = piecesOf(bytes);
    text = textOf(pieces);
    let at = 0;
    for (const piece of pieces) {
      if (piece.byte !== undefined) {
        const b = el('span', 'byte', piece.byte.toString(16).toUpperCase().padStart(2, '0'));
        b.title = 'a byte that is not text';
        word.append(b);
        ++at;
        continue;
      }
      // Known letters are ASCII, one byte each; the rest, whole characters.
      for (const ch of piece.text) {
        appendMarked(word, ch, known, at);
        at += utf8Length(ch.codePointAt(0));
      }
    }
  }
  if (online) word.href = DICTIONARY + encodeURIComponent(text.toLowerCase());
  copy.dataset.word = text;
  copy.setAttribute('aria-label', `Copy ${text}`);
  return li;
}

function groupSection(answer, index) {
  const group = answer.groups[index];
  const section = el('section', 'group');
  const heading = el('h2', null, `${group.length} ${group.length === 1 ? 'letter' : 'letters'}`);
  heading.append(el('span', 'count', ` · ${count(group.count)}`));
  heading.id = `group-${index}`;
  section.setAttribute('aria-labelledby', heading.id);
  const list = el('ul', 'words');
  const more = el('button', 'more');
  more.type = 'button';
  more.dataset.group = String(index);
  section.append(heading, list, more);
  return section;
}

// Adds the next n words of group index to its section.
function extend(index, n) {
  const answer = state.answer;
  const group = answer.groups[index];
  const section = $('results').children[index];
  const list = section.querySelector('ul');
  const more = section.querySelector('.more');
  const known = knownOf(answer.pattern, group.length);
  const online = navigator.onLine !== false;
  if (state.sort === 'az') answer.order[index] ??= sortedOf(answer.out, group);
  const order = state.sort === 'az' ? answer.order[index] : null;
  const from = answer.shown[index];
  const to = Math.min(group.count, from + n);
  const items = document.createDocumentFragment();
  for (let i = from; i < to; ++i) items.append(wordItem(wordOf(answer.out, group, order ? order[i] : i), known, online));
  list.append(items);
  answer.shown[index] = to;
  const left = group.count - to;
  more.hidden = left === 0;
  more.textContent = `Show ${count(Math.min(left, MORE_AT_ONCE))} more (${count(left)} not shown)`;
}

// Shows answer ({ out, groups, pattern }) from its first words.
export function showWords(answer) {
  state.answer = { ...answer, shown: answer.groups.map(() => 0), order: [] };
  const results = $('results');
  results.replaceChildren(...answer.groups.map((_, i) => groupSection(state.answer, i)));
  answer.groups.forEach((_, i) => extend(i, FIRST_SCREEN));
  $('order').hidden = answer.groups.length === 0;
}

// Shows the words of the answer again, as many of each group as before,
// in the order chosen.
export function reshow() {
  const answer = state.answer;
  if (!answer) return;
  const shown = answer.shown;
  showWords(answer);
  shown.forEach((n, i) => n > FIRST_SCREEN && extend(i, n - FIRST_SCREEN));
}

export function wire(announce) {
  $('results').addEventListener('click', async (event) => {
    const more = event.target.closest('.more');
    if (more) {
      extend(Number(more.dataset.group), MORE_AT_ONCE);
      return;
    }
    const copy = event.target.closest('.copy');
    if (copy) announce(await copyText(copy.dataset.word));
  });
  for (const input of document.querySelectorAll('input[name="order"]')) {
    input.addEventListener('change', () => {
      state.sort = input.value;
      reshow();
    });
  }
  const online = () => {
    $('offline-note').hidden = navigator.onLine !== false;
    reshow();
  };
  addEventListener('online', online);
  addEventListener('offline', online);
  $('offline-note').hidden = navigator.onLine !== false;
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return `Copied ${text}.`;
  } catch {
    return `${text} could not be copied: select it to copy it.`;
  }
}
