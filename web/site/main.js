// The page: reads its fields, runs the search (the site's lists on the
// page's own thread, where a short search costs least; the user's own in
// a worker, which reads them a slice at a time) and shows the answer.
import { BUILD } from './build.js';
import { Program, compile, hasSimd } from './loader.js';
import { ownLists, siteLists } from './lists.js';
import { Channel } from './protocol.js';
import { clearWords, count, say, showWords, wire } from './render.js';
import { groupsOf, positionsOf } from './results.js';
import { OPTIONS, argsOf, isEmpty, runSearch } from './search.js';
import { begin, isCurrent, state } from './state.js';
import { scriptURL, startOffline } from './updates.js';

const $ = (id) => document.getElementById(id);
const FIELDS = ['pattern', ...OPTIONS.map(([field]) => field)];

let program = null;
const site = siteLists();
const known = new Map(); // the site's lists read, kept for the searches after
let channel = null;
let moduleFile = null; // the module this page runs: { url, integrity }

// The module this engine runs: SIMD128 where it validates, else the
// portable build (also where the SIMD build itself fails to compile).
async function loadProgram() {
  const { simd, portable } = BUILD.modules;
  let chosen = hasSimd() ? simd : portable;
  let module;
  try {
    module = await compile(chosen.url, chosen.integrity);
  } catch (error) {
    if (!(error instanceof WebAssembly.CompileError) || chosen === portable) throw error;
    chosen = portable;
    module = await compile(chosen.url, chosen.integrity);
  }
  moduleFile = chosen;
  return Program.load(module, BUILD.program);
}

const queryOf = () => Object.fromEntries(FIELDS.map((field) => [field, $(field).value]));

// The program's exit status, in the page's words.
// The status says whether the answer shown is that of the fields as they
// are (data-done), for tests and tools that wait for it.
const done = () => {
  $('status').dataset.done = 'true';
};

function show(result, query) {
  if (result.status === 0) {
    const groups = groupsOf(result.out);
    const total = groups.reduce((n, g) => n + g.count, 0);
    say(total === 1 ? '1 word fits' : `${count(total)} words fit`);
    showWords({ out: result.out, groups, pattern: query.pattern });
  } else if (result.status === 1) {
    program.recycle(result.out);
    clearWords();
    say('No word fits');
  } else {
    program.recycle(result.out);
    clearWords();
    // The program's own account, under the page's words for it.
    const fault = new TextDecoder().decode(result.err).trimEnd();
    const positions = positionsOf(query.pattern);
    const names = state.own ? state.own.map((f) => f.name) : site.names;
    const longest = Math.max(0, ...names.map((name) => Number(name.slice(1))));
    if (result.status === 2 && !positions.includes('*') && positions.length > longest && longest > 0) {
      say(`No list for ${positions.length} letters: the longest word is ${longest}`, fault);
    } else {
      say(result.status === 2 ? 'This search can’t be run:' : `The search failed (status ${result.status}):`, fault);
    }
  }
  done();
}

async function search() {
  const generation = begin();
  delete $('status').dataset.done;
  const query = queryOf();
  if (isEmpty(query)) {
    clearWords();
    say('Type a pattern.');
    done();
    return;
  }
  if (!program) return; // searched once it has loaded
  // Which list is being read, while this search is the one in the fields.
  const reading = (what) => (name) => isCurrent(generation) && say(`Reading ${what} ${name}…`);
  let result;
  try {
    if (state.own) {
      if (state.own.length === 0) throw new Error('No lists in the folder you chose: it needs files X1 … X20.');
      result = await channel.call({ args: argsOf(query) }, reading('your list'));
    } else {
      const said = reading('the list');
      const lists = { names: site.names, read: (name) => (said(name), site.read(name)) };
      result = await runSearch(program, argsOf(query), lists, known);
    }
  } catch (error) {
    if (!isCurrent(generation)) return;
    clearWords();
    say(error.message);
    if (channel?.failure) offerRetry(`The search of your lists stopped: ${channel.failure.message}.`, useOwn);
    done();
    return;
  }
  if (!isCurrent(generation)) {
    program.recycle(result.out);
    return; // the fields changed meanwhile
  }
  show(result, query);
  if (!state.own) program.reset(); // while the page shows the words
}

function offerRetry(text, retry) {
  say(text);
  $('retry').hidden = false;
  $('retry').onclick = () => {
    $('retry').hidden = true;
    retry();
  };
}

// The user's own lists, searched in a worker of their own.
async function useOwn(files = state.ownFiles) {
  begin(); // an answer from the lists before is not shown
  delete $('status').dataset.done;
  state.ownFiles = files;
  state.own = ownLists(files);
  channel?.close();
  channel = new Channel(scriptURL('app.js'));
  const names = state.own.map((f) => f.name);
  $('own-status').textContent = names.length
    ? `Using your lists: ${names.join(' ')}.`
    : 'No lists in the folder you chose: it needs files X1 … X20.';
  $('site-lists').hidden = BUILD.lists.length === 0;
  try {
    await channel.call({ use: state.own, module: program.module });
  } catch (error) {
    clearWords();
    offerRetry(`The search of your lists stopped: ${error.message}.`, useOwn);
    done();
    return;
  }
  search();
}

function useSite() {
  channel?.close();
  channel = null;
  state.own = null;
  $('own-status').textContent = '';
  $('site-lists').hidden = true;
  search();
}

// The row of buttons that type what a phone keeps on another layer.
function insert(text) {
  const field = $('pattern');
  const { selectionStart: from, selectionEnd: to, value } = field;
  field.value = value.slice(0, from ?? value.length) + text + value.slice(to ?? value.length);
  const at = (from ?? value.length) + text.length;
  field.setSelectionRange(at, at);
  field.focus();
  search();
}

function wireFields() {
  for (const field of FIELDS) $(field).addEventListener('input', search);
  $('query').addEventListener('submit', (event) => {
    event.preventDefault();
    search();
  });
  for (const button of document.querySelectorAll('[data-insert]')) {
    button.addEventListener('click', () => insert(button.dataset.insert));
  }
  $('clear').addEventListener('click', () => {
    $('pattern').value = '';
    $('pattern').focus();
    search();
  });
  // The files chosen, and the field emptied: an engine tells of no change
  // where the same names are chosen again, and the files, changed since,
  // must be read anew.
  const chosen = ({ target }) => {
    const files = [...target.files];
    target.value = '';
    useOwn(files);
  };
  $('own-folder').addEventListener('change', chosen);
  $('own-files').addEventListener('change', chosen);
  $('site-lists').addEventListener('click', useSite);
  wire(
    (text) => {
      $('announce').textContent = text;
    },
    (out) => program?.recycle(out),
  );
}

function offlineSaid(kept) {
  $('offline').textContent =
    kept === 'all'
      ? 'Ready offline: every list is on this device.'
      : 'The lists could not all be saved for offline use; the page tries again on the next visit.';
}

// The page's start: the module fetched and compiled while the fields are
// wired. Ready (html[data-ready] and the mark quintaro-ready) means that
// a search typed now is answered.
async function start(loading = loadProgram()) {
  say('Loading…');
  try {
    program = await loading;
  } catch (error) {
    offerRetry(`The search could not be loaded (${error.message}).`, start);
    return;
  }
  for (const field of FIELDS) $(field).disabled = false;
  $('pattern').focus();
  say(BUILD.lists.length ? 'Type a pattern.' : 'This site has no lists of its own: use yours, below.');
  document.documentElement.dataset.ready = 'true';
  performance.mark('quintaro-ready');
  if (!isEmpty(queryOf())) search();
  if (BUILD.lists.length) $('offline').textContent = 'Saving every list for offline use…';
  startOffline(moduleFile, offlineSaid);
  setTimeout(() => count(0)); // the number format made before the first answer needs it
}

export function startPage() {
  const loading = loadProgram();
  wireFields();
  start(loading);
}
