// One search: the arguments the program is given for what the page's
// fields hold, and the run itself, which reads each list the program asks
// for before running it again. The program alone decides which words fit;
// the page reads its exit status (0 words, 1 none, 2 a fault it names on
// standard error) and its lines.
import { Folder } from './loader.js';

// The program the page runs, and how it is told a search.
export const PROGRAM = 'quintaro-find';

// The fields under "More conditions" and the option each one gives.
export const OPTIONS = [
  ['anagram', '--anagram'],
  ['from', '--from'],
  ['with', '--with'],
  ['without', '--without'],
  ['length', '--length'],
];

// The arguments for a query ({ pattern, anagram, from, with, without,
// length }, strings, empty when not given), the lists in the current folder.
export function argsOf(query) {
  const args = [PROGRAM, '--lists', '.'];
  for (const [field, option] of OPTIONS) if (query[field]) args.push(option, query[field]);
  if (query.pattern) args.push('--', query.pattern);
  return args;
}

// Whether a query asks for anything at all.
export const isEmpty = (query) => !query.pattern && OPTIONS.every(([field]) => !query[field]);

// Runs args until the program has every list it looked for: a run that
// opens a list not yet read reads it (lists.read(name) gives a file of the
// loader, or null where there is no such list) and runs again. known keeps
// the lists read, for this search and those after it.
export async function runSearch(program, args, lists, known) {
  for (;;) {
    const folder = new Folder();
    for (const [name, file] of known) if (file) folder.set(name, file);
    const result = await program.run({ args, folder });
    const unread = [...new Set(folder.missed)].filter((name) => !known.has(name) && lists.has(name));
    if (unread.length === 0) return result;
    for (const name of unread) known.set(name, await lists.read(name));
  }
}
