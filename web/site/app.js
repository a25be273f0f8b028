// The page: sends what is typed to the worker, which runs the program, and
// shows what the program wrote. The words are the lines of its standard
// output after the banner; a line that is one of its messages is shown as
// that message.
const MESSAGES = new Set([
  'No match found!',
  'Template word is too long!',
  "Can't find file for this length template!",
]);
const SHOWN_AT_ONCE = 2000;

const $ = (id) => document.getElementById(id);
const template = $('template');
const status = $('status');
const words = $('words');
const more = $('more');

const worker = new Worker('worker.js', { type: 'module' });
const encoder = new TextEncoder();

// The program's output is bytes: UTF-8 where it is valid, else Latin-1.
const utf8 = new TextDecoder('utf-8', { fatal: true });
const latin1 = new TextDecoder('windows-1252');
const text = (bytes) => {
  try {
    return utf8.decode(bytes);
  } catch {
    return latin1.decode(bytes);
  }
};

// One lookup at a time: what is typed meanwhile waits, and only the latest.
let next = 1;
let running = null;
let waiting = null;
const replies = new Map();
worker.onmessage = ({ data }) => {
  if (data.reading) {
    status.textContent = `Reading the list ${data.reading}…`;
    return;
  }
  replies.get(data.id)?.(data);
  replies.delete(data.id);
};
const run = (input) =>
  new Promise((resolve) => {
    const id = next++;
    replies.set(id, resolve);
    worker.postMessage({ id, input });
  });

// The banner is what the program writes before anything else: what it
// writes for no template in a folder without X0, less that answer's line.
let banner = '';
// Whether the site has lists of its own (some sites are published without).
let hasSiteLists = false;

async function lookup(value) {
  if (running) {
    waiting = value;
    return;
  }
  running = value;
  const reply = await run(encoder.encode(`${value}\n`));
  running = null;
  if (waiting !== null) {
    const latest = waiting;
    waiting = null;
    lookup(latest);
    return;
  }
  if (value !== template.value) return;
  show(reply);
  status.dataset.template = value; // what the answer shown is for
  keepOffline(reply.fetched);
}

let pending = [];
function show(reply) {
  words.replaceChildren();
  more.hidden = true;
  if (reply.error) {
    status.textContent = `The lookup failed: ${reply.error}`;
    return;
  }
  const out = text(reply.out);
  const lines = out.slice(out.startsWith(banner) ? banner.length : 0).split('\r\n');
  lines.pop(); // what follows the last line end
  const err = text(reply.err);
  if (lines.length === 1 && MESSAGES.has(lines[0])) {
    status.textContent = lines[0];
  } else {
    status.textContent = lines.length === 1 ? '1 word fits' : `${lines.length} words fit`;
  }
  if (err) status.textContent += ` (${err.trim()})`;
  pending = MESSAGES.has(lines[0]) && lines.length === 1 ? [] : lines;
  showMore();
}

function showMore() {
  const items = document.createDocumentFragment();
  for (const word of pending.slice(0, SHOWN_AT_ONCE)) {
    const li = document.createElement('li');
    li.textContent = word;
    items.append(li);
  }
  words.append(items);
  pending = pending.slice(SHOWN_AT_ONCE);
  more.hidden = pending.length === 0;
  more.textContent = `Show ${Math.min(pending.length, SHOWN_AT_ONCE)} more of ${pending.length}`;
}

more.addEventListener('click', showMore);
template.addEventListener('input', () => {
  if (template.value === '') {
    delete status.dataset.template;
    words.replaceChildren();
    more.hidden = true;
    status.textContent = 'Type a template.';
  } else {
    lookup(template.value);
  }
});
$('lookup').addEventListener('submit', (event) => {
  event.preventDefault();
  if (template.value !== '') lookup(template.value);
});

// The user's own lists: the files directly in the chosen folder (or the
// files chosen), by name. They stay in this page; the worker reads them.
function useOwn(input) {
  const lists = new Map();
  for (const file of input.files) {
    const path = file.webkitRelativePath || file.name;
    if (path.split('/').length <= 2) lists.set(file.name, file);
  }
  worker.postMessage({ lists });
  const names = [...lists.keys()].filter((n) => /^X\d+$/.test(n)).sort((a, b) => a.slice(1) - b.slice(1));
  $('own-status').textContent = names.length
    ? `Using your lists: ${names.join(' ')}.`
    : 'That choice has no lists X1 … X20: every lookup will say so.';
  $('site-lists').hidden = !hasSiteLists;
  delete status.dataset.template;
  if (template.value !== '') lookup(template.value);
}
$('own-folder').addEventListener('change', (e) => useOwn(e.target));
$('own-files').addEventListener('change', (e) => useOwn(e.target));
$('site-lists').addEventListener('click', () => {
  worker.postMessage({ lists: null });
  $('own-status').textContent = '';
  $('site-lists').hidden = true;
  delete status.dataset.template;
  if (template.value !== '') lookup(template.value);
});

// Offline: the service worker keeps the page and the module; the lists it
// is told of, as they are read.
function keepOffline(urls) {
  if (!urls?.length || !navigator.serviceWorker) return;
  navigator.serviceWorker.ready.then((r) => r.active?.postMessage({ keep: urls }));
}
if ('serviceWorker' in navigator) {
  // A new build waits once installed; the browser may have found and
  // installed it before the registration below resolves, or do so later.
  const offerUpdate = (fresh) => {
    if (!fresh) return;
    const offer = () => {
      if (fresh.state === 'installed' && navigator.serviceWorker.controller) $('update').hidden = false;
    };
    offer();
    fresh.addEventListener('statechange', offer);
  };
  navigator.serviceWorker.register('sw.js').then((registration) => {
    offerUpdate(registration.waiting ?? registration.installing);
    registration.addEventListener('updatefound', () => offerUpdate(registration.installing));
  });
  let reloading = false;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (reloading || $('update').hidden) return;
    reloading = true;
    location.reload();
  });
  $('reload').addEventListener('click', async () => {
    (await navigator.serviceWorker.getRegistration())?.waiting?.postMessage('update');
  });
}

async function start() {
  const [probe, index] = await Promise.all([
    run(new Uint8Array()),
    fetch('lists/index.json').then((r) => (r.ok ? r.json() : [])),
  ]);
  if (probe.error) {
    status.textContent = `This browser can't run the program: ${probe.error}`;
    return;
  }
  const out = text(probe.out);
  banner = out.slice(0, out.lastIndexOf('\r\n', out.length - 3) + 2);
  $('banner').textContent = banner.split('\r\n')[0] + ' · ' + banner.split('\r\n')[1];
  hasSiteLists = index.length > 0;
  template.disabled = false;
  template.focus();
  if (hasSiteLists) {
    status.textContent = 'Type a template.';
  } else {
    status.textContent = 'This site has no lists of its own: use yours, below.';
  }
  document.documentElement.dataset.ready = 'true';
  performance.mark('quintaro-ready');
  if (template.value !== '') lookup(template.value);
}
start();
