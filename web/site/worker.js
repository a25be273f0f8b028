// The page's lookups, off the page's thread: compiles the program once,
// keeps each list it has read, and answers each { id, input } with what
// the program wrote, after a { id, reading } for each list it must read.
import { Folder, Quintaro, compileQuintaro, fileOf } from './quintaro.js';

const program = compileQuintaro(self.location.href).then(Quintaro.load);

// The lists the program can open: name to file, for the site's own lists
// or the user's. A name the source does not have maps to null.
let source = { own: null };
let known = new Map();
let siteLists = null;
// The site's lists fetched for the lookup in hand, for the page to keep offline.
let fetched = [];

async function siteHas(name) {
  siteLists ??= fetch('lists/index.json').then((r) => (r.ok ? r.json() : []));
  return (await siteLists).includes(name);
}

// Gives the bytes of list name from source, or null when it has none.
async function read(name, source) {
  if (source.own) {
    const blob = source.own.get(name);
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  }
  if (!(await siteHas(name))) return null;
  let response;
  try {
    response = await fetch(`lists/${encodeURIComponent(name)}`);
  } catch {
    throw new Error(`the list ${name} could not be fetched, and this device has no copy yet`);
  }
  if (!response.ok) throw new Error(`the list ${name} could not be fetched (${response.status})`);
  fetched.push(response.url);
  return new Uint8Array(await response.arrayBuffer());
}

// Runs the program until it has every list it asked for: a run that looks
// for a list not yet read reads it and runs again. A template asks for one
// list, so a lookup takes at most two runs. The lists are those of the
// source when the lookup began, even if the user chooses others meanwhile.
async function lookup(id, input) {
  const from = source;
  const lists = known;
  for (;;) {
    const folder = new Folder();
    for (const [name, file] of lists) if (file) folder.set(name, file);
    const result = await (await program).run(input, folder);
    const unread = folder.missed.filter((name) => !lists.has(name));
    if (unread.length === 0) return result;
    for (const name of unread) {
      self.postMessage({ id, reading: name }); // which can take a while
      const bytes = await read(name, from);
      lists.set(name, bytes && fileOf(bytes));
    }
  }
}

self.onmessage = async ({ data }) => {
  if (data.lists !== undefined) {
    source = { own: data.lists };
    known = new Map();
    return;
  }
  try {
    fetched = [];
    const { out, err, status } = await lookup(data.id, data.input);
    self.postMessage({ id: data.id, out, err, status, fetched }, [out.buffer, err.buffer]);
    await (await program).reset(); // while the page shows the words
  } catch (error) {
    self.postMessage({ id: data.id, error: String(error) });
  }
};
