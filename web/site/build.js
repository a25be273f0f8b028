// What the build knows of itself, which the site's build gives as
// QUINTARO_BUILD when it bundles the scripts:
//   program   the program's name (its argv[0])
//   modules   { simd, portable }: { url, integrity } of each WebAssembly module
//   lists     [{ name, url, integrity }] of the site's own lists
//   files     [{ url, integrity }] of the files the service worker keeps;
//             the service worker's alone
//   notice    the URL of the lists' notice, or null; the service
//             worker's alone
//   version   a name for this build, made from all of the above; the
//             service worker's alone
// The modules and lists are named by their content, the first 16 hex
// digits of the SHA-256 that their integrity holds (build-site.mjs): the
// build gives the page's script the integrity, and their URLs are made of
// it here; the service worker is given those digits alone (hash), and is
// told each integrity by the page when it is asked to keep the files.
/* global QUINTARO_BUILD */
export const hex = (integrity) =>
  Array.from(atob(integrity.slice('sha256-'.length)).slice(0, 8), (c) => c.charCodeAt(0).toString(16).padStart(2, '0')).join('');
const named = (name, { integrity, hash = hex(integrity) }, ext = '') => ({ url: `${name}-${hash}${ext}`, integrity, hash });
const { program, modules, lists } = QUINTARO_BUILD;

export const BUILD = {
  ...QUINTARO_BUILD,
  modules: { simd: named(program, modules.simd, '.wasm'), portable: named(`${program}-portable`, modules.portable, '.wasm') },
  lists: lists.map((list) => ({ name: list.name, ...named(`lists/${list.name}`, list) })),
};
