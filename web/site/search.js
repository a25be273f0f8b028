// One search: the arguments the program is given for what the page's
// fields hold, and the run itself, which reads each list the program asks
// for before running it again. The program alone decides which words fit;
// the page reads its exit status (0 words, 1 none, 2 a fault it names on
// standard error) and its lines.
import { Folder, placeholderOf } from './loader.js';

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

// The folder for a search over lists, each list of lists.names that known
// holds as itself, each other one as an empty file that records being
// opened (in wanted). Made again only when known or the names change.
const folders = new WeakMap();
function folderOf(lists, known) {
  let kept = folders.get(known);
  if (!kept || kept.size !== known.size || kept.names !== lists.names) {
    const wanted = [];
    const folder = new Folder();
    for (const name of lists.names) {
      folder.set(name, known.get(name) ?? placeholderOf(() => wanted.push(name)));
    }
    kept = { folder, wanted, size: known.size, names: lists.names };
    folders.set(known, kept);
  }
  kept.wanted.length = 0;
  kept.folder.missed.length = 0;
  return kept;
}

// Runs args until the program has read every list it opened. Each list
// of lists.names not read yet stands in the folder as an empty file that
// records being opened: a run that opens one reads it (lists.read(name)
// gives a file of the loader) and runs again, so only the lists that the
// search needs are fetched. known keeps the lists read, for this search
// and those after it.
export async function runSearch(program, args, lists, known) {
  for (;;) {
    const { folder, wanted } = folderOf(lists, known);
    const result = await program.run({ args, folder });
    if (wanted.length === 0) return result;
    program.recycle(result.out);
    for (const name of new Set(wanted)) known.set(name, await lists.read(name));
  }
}
