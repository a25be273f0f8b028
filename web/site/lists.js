// The lists a search reads: the site's own, fetched once each and checked
// against the build's hashes, or the files the user chose from the device,
// which are read there and never leave it.
import { fileOf } from './loader.js';
import { BUILD } from './build.js';

export const LIST_NAME = /^X([1-9]|1[0-9]|20)$/;

// The site's lists: their names, and read(name), which gives a file of the
// loader or throws an error that names the list.
export function siteLists() {
  const byName = new Map(BUILD.lists.map((list) => [list.name, list]));
  return {
    names: [...byName.keys()],
    async read(name) {
      const list = byName.get(name);
      let response;
      try {
        response = await fetch(list.url, { integrity: list.integrity });
      } catch {
        throw new Error(
          navigator.onLine === false
            ? `The list ${name} is not on this device yet, and it is offline.`
            : `The list ${name} could not be fetched: check the connection and try again.`,
        );
      }
      if (!response.ok) throw new Error(`The list ${name} could not be fetched (${response.status}).`);
      return fileOf(new Uint8Array(await response.arrayBuffer()));
    },
  };
}

// The lists among files the user chose (a folder's or single files): the
// files named X1 … X20 directly in the folder chosen, by name, in order of
// length.
export function ownLists(files) {
  const lists = new Map();
  for (const file of files) {
    const path = file.webkitRelativePath || file.name;
    if (path.split('/').length <= 2 && LIST_NAME.test(file.name)) lists.set(file.name, file);
  }
  return [...lists.values()].sort((a, b) => a.name.slice(1) - b.name.slice(1));
}
