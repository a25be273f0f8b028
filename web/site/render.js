// Showing an answer: a count for the whole and a group for each length,
// each word a link to its entry in a public dictionary, its letters that
// the pattern gave set apart from those the search filled in. Only the
// first words of each group are made at once; the rest come a thousand at
// a time, on demand. A word is one item and one link, made in one pass
// from its bytes: what is the same for every word of a group (the runs of
// known letters, the link's target) is worked out once for the group, and
// the copy button is one for the page, put beside the word that has the
// focus or the mouse (a long press on a word copies it too). Nothing a
// list holds ever reaches the page as HTML: every word is text.
import { knownOf, piecesOf, sortedOf, wordOf } from './results.js';
import { state } from './state.js';

export const FIRST_SCREEN = 100;
export const MORE_AT_ONCE = 1000;
const DICTIONARY = 'https://en.wiktionary.org/wiki/';
// A touch held this long (ms) without moving copies the word.
const LONG_PRESS = 500;
const SLOP = 10; // px a held touch may move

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
  const shown = $('fault');
  if (shown.hidden && !fault) return;
  shown.textContent = fault;
  shown.hidden = !fault;
}

// The answer shown from now on (or null); the bytes of the one before are
// given back (wire's release) unless they are still shown.
let release = () => {};
function answerShown(answer) {
  const before = state.answer;
  state.answer = answer;
  if (before && before.out !== answer?.out) release(before.out);
}

// Keeps a list of words shown, which the section it stood in no longer
// holds, where a later answer can fill it in again: a first screen (no
// more) of ASCII words alone.
const KEPT = 2; // lists kept of each shape
function keepList(list) {
  const shared = list.shape;
  if (shared && list.childElementCount <= FIRST_SCREEN && shared.kept.length < KEPT) shared.kept.push(list);
  list.shape = null;
}

// The sections that the last answer was shown in, taken off the page when
// it was cleared, for the next answer to fill in again: an answer's
// sections, its headings and its lists of a first screen, are filled in
// where they stand, and only what differs is made anew.
let taken = [];

export function clearWords() {
  copy?.remove();
  const results = $('results');
  if (results.childElementCount) taken = [...results.children];
  results.replaceChildren();
  $('order').hidden = true;
  answerShown(null);
}

const utf8Length = (c) => (c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);

// The words' text, with each byte that is not text as \xNN.
const textOf = (pieces) =>
  pieces.map((p) => p.text ?? `\\x${p.byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');

// Bytes below 0x80 decoded as themselves.
const ascii = new TextDecoder('latin1');
const isAscii = (bytes) => {
  for (let i = 0; i < bytes.length; ++i) if (bytes[i] >= 0x80) return false;
  return true;
};

// The text of a word's bytes, as it is copied.
const wordText = (bytes) => (isAscii(bytes) ? String.fromCharCode.apply(null, bytes) : textOf(piecesOf(bytes)));

// The runs of a group's known letters, [from, to) in bytes, or null when
// the pattern gives none.
function knownRuns(known) {
  const runs = [];
  for (let i = 0; i < known.length; ++i) {
    if (!known[i]) continue;
    if (runs.length && runs[runs.length - 1][1] === i) runs[runs.length - 1][1] = i + 1;
    else runs.push([i, i + 1]);
  }
  return runs.length ? runs : null;
}

// Appends text (the bytes at..at+text.length of its word, ASCII) to word:
// each known run an element, the letters filled in plain text.
function appendMarked(word, text, runs, at = 0) {
  let from = 0;
  for (const [a, b] of runs) {
    const start = Math.max(a - at, from);
    const end = Math.min(b - at, text.length);
    if (end <= start) continue;
    if (start > from) word.append(text.slice(from, start));
    word.append(el('span', 'known', text.slice(start, end)));
    from = end;
  }
  if (from < text.length) word.append(from ? text.slice(from) : text);
}

// What every item of a group shares: its known runs, and the item of an
// ASCII word (a link, online, with a text node for each run of letters, in
// an element for each known run), made once, cloned for each word and its
// texts filled in; and a list of a first screen of such items, to clone
// in one call. Kept for the searches after, by their shape, with the
// lists of first screens that an answer before showed, which the next
// answer of that shape fills in again.
const shapes = new Map();
function groupShared(n, known, online) {
  const key = `${n} ${online} ${known.map(Number).join('')}`;
  const kept = shapes.get(key);
  if (kept) return kept;
  if (shapes.size >= 40) shapes.clear();
  const runs = knownRuns(known);
  const li = document.createElement('li');
  const word = document.createElement(online ? 'a' : 'span');
  word.className = 'word';
  if (online) {
    word.target = '_blank';
    word.rel = 'noopener noreferrer';
  } else {
    word.tabIndex = 0; // for its copy button
  }
  // [from, to, known] of each run of letters, known or filled in, in order.
  const cuts = [];
  let at = 0;
  for (const [a, b] of runs ?? []) {
    if (a > at) cuts.push([at, a]);
    cuts.push([a, b, true]);
    const mark = el('span', 'known');
    mark.append(''); // a text node, filled in for each word
    word.append(...(a > at ? [''] : []), mark);
    at = b;
  }
  if (at < n || cuts.length === 0) {
    cuts.push([at, n]);
    word.append('');
  }
  li.append(word);
  // A list of a first screen's items, to clone, made when first asked.
  let screen = null;
  const firstScreen = () => {
    if (!screen) {
      screen = el('ul', 'words');
      for (let i = 0; i < FIRST_SCREEN; ++i) screen.append(li.cloneNode(true));
    }
    return screen;
  };
  // Full first screens shown before and taken off the page, to fill in
  // again (kept).
  const shared = { runs, online, item: li, cuts, firstScreen, kept: [] };
  shapes.set(key, shared);
  return shared;
}

// Fills in li (a clone of shared.item) with a word of ASCII letters, the
// text[at, at + n) of the string text (lower, in lower case): its link
// (or, offline, its text) with its letters marked.
function fillAscii(li, shared, text, lower, at, n) {
  const word = li.firstChild;
  let node = word.firstChild;
  for (const [from, to, known] of shared.cuts) {
    const letters = text.slice(at + from, at + to);
    // The letters that the pattern gives are most often those the item
    // held before (an answer of this pattern again, in a list kept).
    if (!known) node.data = letters;
    else if (node.firstChild.data !== letters) node.firstChild.data = letters;
    node = node.nextSibling;
  }
  if (shared.online) word.setAttribute('href', DICTIONARY + encodeURIComponent(lower.slice(at, at + n)));
}

// Fills in li (a clone of shared.item) with the word of bytes, which may
// be of any bytes.
function fill(li, shared, bytes) {
  if (isAscii(bytes)) {
    const text = String.fromCharCode.apply(null, bytes);
    fillAscii(li, shared, text, text.toLowerCase(), 0, text.length);
    return;
  }
  const word = li.firstChild;
  word.replaceChildren();
  const pieces = piecesOf(bytes);
  const text = textOf(pieces);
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
      if (shared.runs) appendMarked(word, ch, shared.runs, at);
      else word.append(ch);
      at += utf8Length(ch.codePointAt(0));
    }
  }
  if (shared.online) word.setAttribute('href', DICTIONARY + encodeURIComponent(text.toLowerCase()));
}

// The section of group index: section (one shown before at that index,
// or taken off the page), its heading told the group's length and count,
// or a new one. Its list is that of the words shown before, which extend
// fills in again or replaces.
function groupSection(answer, index, section) {
  const group = answer.groups[index];
  const letters = `${group.length} ${group.length === 1 ? 'letter' : 'letters'}`;
  const counted = ` · ${count(group.count)}`;
  if (section) {
    const heading = section.firstChild;
    if (heading.firstChild.data !== letters) heading.firstChild.data = letters;
    heading.lastChild.firstChild.data = counted;
    return section;
  }
  section = el('section', 'group');
  const heading = el('h2', null, letters);
  heading.append(el('span', 'count', counted));
  heading.id = `group-${index}`;
  section.setAttribute('aria-labelledby', heading.id);
  const list = el('ul', 'words');
  const more = el('button', 'more');
  more.type = 'button';
  more.dataset.group = String(index);
  section.append(heading, list, more);
  return section;
}

// The index in its group of the word shown at item i of group index.
const wordIndex = (index, i) => (state.sort === 'az' ? state.answer.order[index][i] : i);

// Adds the next n words of group index to its section.
function extend(index, n) {
  const answer = state.answer;
  const group = answer.groups[index];
  const section = $('results').children[index];
  const more = section.children[2];
  const shared = groupShared(group.length, knownOf(answer.pattern, group.length), navigator.onLine !== false);
  if (state.sort === 'az') answer.order[index] ??= sortedOf(answer.out, group);
  const from = answer.shown[index];
  const to = Math.min(group.count, from + n);
  // Words in the list's order stand one after another: where their bytes
  // are all ASCII, they are decoded at once.
  const stride = group.length + 1;
  const run = answer.out.subarray(group.start + from * stride, group.start + to * stride);
  const text = state.sort !== 'az' && isAscii(run) ? ascii.decode(run) : null;
  const lower = text?.toLowerCase();
  const fillWord = (li, i) => {
    if (text !== null) fillAscii(li, shared, text, lower, (i - from) * stride, group.length);
    else fill(li, shared, wordOf(answer.out, group, wordIndex(index, i)));
  };
  if (from === 0) {
    // A first screen: the list the section holds, where it is of this
    // shape, or one shown before, its items cut or added to, or a full
    // screen's items in one clone; filled in. Only a list of ASCII words
    // alone is of its shape still.
    const before = section.children[1];
    let list = before.shape === shared && before.childElementCount <= FIRST_SCREEN ? before : null;
    if (list === null) {
      keepList(before);
      list = shared.kept.pop();
    }
    if (list) {
      while (list.childElementCount > to) list.lastChild.remove();
    } else {
      list = to === FIRST_SCREEN ? shared.firstScreen().cloneNode(true) : el('ul', 'words');
    }
    if (list.childElementCount < to) {
      const items = document.createDocumentFragment();
      for (let i = list.childElementCount; i < to; ++i) items.append(shared.item.cloneNode(true));
      list.append(items);
    }
    let li = list.firstChild;
    for (let i = 0; i < to; ++i, li = li.nextSibling) fillWord(li, i);
    list.shape = text !== null ? shared : null;
    if (list !== before) section.replaceChild(list, before);
  } else {
    const items = document.createDocumentFragment();
    for (let i = from; i < to; ++i) {
      const li = shared.item.cloneNode(true);
      fillWord(li, i);
      items.append(li);
    }
    section.children[1].append(items);
  }
  answer.shown[index] = to;
  const left = group.count - to;
  more.hidden = left === 0;
  if (left > 0) more.textContent = `Show ${count(Math.min(left, MORE_AT_ONCE))} more (${count(left)} not shown)`;
}

// Shows answer ({ out, groups, pattern }) from its first words, in the
// sections shown before where there are any (or else in those taken off
// the page last), each filled in again.
export function showWords(answer) {
  answerShown({ ...answer, shown: answer.groups.map(() => 0), order: [] });
  const beside = copy?.parentElement;
  copy?.remove();
  const results = $('results');
  const shown = results.childElementCount > 0;
  const before = shown ? [...results.children] : taken;
  taken = [];
  const sections = answer.groups.map((_, i) => groupSection(state.answer, i, before[i]));
  for (const section of before.slice(sections.length)) {
    keepList(section.children[1]);
    if (shown) section.remove();
  }
  if (!shown) results.append(...sections);
  else if (sections.length > before.length) results.append(...sections.slice(before.length));
  answer.groups.forEach((_, i) => extend(i, FIRST_SCREEN));
  $('order').hidden = answer.groups.length === 0;
  // An item filled in again where it stands, under the mouse or with the
  // focus, is told of neither again: it is offered its copy button anew,
  // for the word it shows now.
  if (beside?.isConnected && beside.matches(':hover, :focus-within')) offer(beside);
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

// The copy button, one for the page, made when first wired.
let copy = null;

// The copy button, beside the word of item.
function offer(item) {
  if (copy.parentElement === item) return;
  copy.setAttribute('aria-label', `Copy ${itemText(item)}`);
  item.append(copy);
}

// The text of the word of an item shown, from its bytes.
function itemText(item) {
  const section = item.closest('.group');
  const index = Array.prototype.indexOf.call($('results').children, section);
  const i = Array.prototype.indexOf.call(item.parentElement.children, item);
  const answer = state.answer;
  return wordText(wordOf(answer.out, answer.groups[index], wordIndex(index, i)));
}

// announce(text) says text to screen readers; released(out) is given the
// bytes of an answer no longer shown.
export function wire(announce, released) {
  release = released;
  const results = $('results');
  copy = el('button', 'copy', 'Copy');
  copy.type = 'button';
  results.addEventListener('focusin', (event) => {
    const word = event.target.closest('.word');
    if (word) offer(word.parentElement);
  });
  results.addEventListener('pointerover', (event) => {
    if (event.pointerType !== 'mouse' || document.activeElement === copy) return;
    const item = event.target.closest('.words > li');
    if (item) offer(item);
  });
  // A long press on a word copies it: on release, which lets a page
  // write to the clipboard.
  let press = null;
  results.addEventListener('pointerdown', (event) => {
    const word = event.pointerType !== 'mouse' && event.target.closest('.word');
    press = word ? { word, x: event.clientX, y: event.clientY, at: event.timeStamp } : null;
  });
  results.addEventListener('pointermove', (event) => {
    if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) > SLOP) press = null;
  });
  results.addEventListener('pointercancel', () => {
    press = null;
  });
  results.addEventListener('pointerup', async (event) => {
    if (!press || event.timeStamp - press.at < LONG_PRESS) {
      press = null;
      return;
    }
    press.copied = true;
    announce(await copyText(itemText(press.word.parentElement)));
  });
  results.addEventListener('contextmenu', (event) => {
    if (press && event.target.closest('.word') === press.word) event.preventDefault();
  });
  results.addEventListener('click', async (event) => {
    if (press?.copied) {
      // The press copied the word; it opens no link.
      event.preventDefault();
      press = null;
      return;
    }
    const more = event.target.closest('.more');
    if (more) {
      extend(Number(more.dataset.group), MORE_AT_ONCE);
      return;
    }
    if (event.target.closest('.copy')) announce(await copyText(itemText(copy.parentElement)));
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
