// What the build knows of itself, which the site's build gives as
// QUINTARO_BUILD when it bundles the scripts:
//   program   the program's name (its argv[0])
//   modules   { simd, portable }: { url, integrity } of each WebAssembly module
//   lists     [{ name, url, integrity, size }] of the site's own lists
//   files     [{ url, integrity }] of the files the service worker keeps
//   version   a name for this build, made from all of the above
/* global QUINTARO_BUILD */
export const BUILD = QUINTARO_BUILD;
