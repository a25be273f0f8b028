// Makes the static site: node build-site.mjs SITE PROGRAM SIMD_MODULE
// PORTABLE_MODULE [LISTS]. The page's scripts are bundled by esbuild (the
// page's, which is also its worker's, and the service worker's), the
// modules and the lists (X1 … X20 from the folder LISTS, when given) are
// named by their content, and the service worker and the scripts are told
// each file's hash. A file whose bytes are already in place is not
// written again, and files of an earlier build that this one has not are
// removed: a rebuild with nothing changed touches nothing, and the site
// is never taken down while it is being served.
import { createHash } from 'node:crypto';
import { mkdir, readFile, readdir, rename, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, transform } from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const page = path.join(here, 'site');
const [site, program, simdModule, portableModule, listsDir] = process.argv.slice(2);

const sha256 = (bytes) => createHash('sha256').update(bytes);
const integrity = (bytes) => `sha256-${sha256(bytes).digest('base64')}`;
const short = (bytes) => sha256(bytes).digest('hex').slice(0, 16);

const files = new Map(); // path in the site to its bytes

// The modules and lists, named by their content: the start of the hash
// that their integrity gives in full, so that the scripts are told only
// the integrity (build.js makes the URL of it).
// A file named by its content, as build.js makes its URL from the
// integrity.
const nameOf = (dir, name, bytes, ext = '') => `${dir}${name}-${short(bytes)}${ext}`;
const named = (dir, name, bytes, ext = '') => {
  files.set(nameOf(dir, name, bytes, ext), bytes);
  return { integrity: integrity(bytes), hash: short(bytes) };
};
const modules = {
  simd: named('', program, await readFile(simdModule), '.wasm'),
  portable: named('', `${program}-portable`, await readFile(portableModule), '.wasm'),
};
const lists = [];
if (listsDir) {
  for (let n = 1; n <= 20; ++n) {
    let bytes;
    try {
      bytes = await readFile(path.join(listsDir, `X${n}`));
    } catch {
      continue;
    }
    lists.push({ name: `X${n}`, ...named('lists/', `X${n}`, bytes) });
  }
}

// The files copied as they are, and the style sheet minified.
for (const name of ['index.html', 'icon.svg', 'manifest.webmanifest']) {
  files.set(name, await readFile(path.join(page, name)));
}
const style = await transform(await readFile(path.join(page, 'style.css'), 'utf8'), { loader: 'css', minify: true });
files.set('style.css', Buffer.from(style.code));
// The notice that goes with the lists (the terms of their dictionary),
// where their folder has one: beside them, named by its content, and linked
// from the page's footer; without one, the footer has no link.
const notice = await readFile(path.join(listsDir ?? '', 'NOTICE')).catch(() => null);
const noticeUrl = listsDir && notice ? nameOf('lists/', 'NOTICE', notice, '.txt') : null;
if (noticeUrl) files.set(noticeUrl, notice);
const index = files.get('index.html').toString();
files.set(
  'index.html',
  Buffer.from(noticeUrl ? index.replace('href="lists/NOTICE.txt"', `href="${noticeUrl}"`) : index.replace(/<p id="lists-notice">.*?<\/p>\n/s, '')),
);
for (const name of await readdir(page)) {
  if (name.endsWith('.png')) files.set(name, await readFile(path.join(page, name)));
}

const bundle = async (entry, format, define) => {
  const result = await build({
    entryPoints: [path.join(page, entry)],
    bundle: true,
    minify: true,
    format,
    target: ['es2022'],
    legalComments: 'none',
    write: false,
    define: { QUINTARO_BUILD: JSON.stringify(define) },
  });
  return Buffer.from(result.outputFiles[0].contents);
};

// The page's and the worker's script knows the program, the modules and
// the lists; the service worker also every other file it keeps, the
// scripts among them, and the build's version.
const only = (key, { [key]: value }) => ({ [key]: value });
const each = (key) => ({
  modules: { simd: only(key, modules.simd), portable: only(key, modules.portable) },
  lists: lists.map((list) => ({ name: list.name, ...only(key, list) })),
});
files.set('app.js', await bundle('app.js', 'esm', { program, ...each('integrity') }));
// The icons a browser asks for itself, when the page is installed; not
// kept beforehand.
const kept = ['./', 'app.js', 'style.css', 'icon.svg', 'manifest.webmanifest'];
const hashes = [...files.entries()].sort(([a], [b]) => (a < b ? -1 : 1)).map(([name, bytes]) => `${name} ${short(bytes)}`);
files.set(
  'sw.js',
  await bundle('sw.js', 'iife', {
    program,
    // The modules and lists by the names alone that their content gives
    // them: the page tells it their integrity when it asks it to keep them.
    ...each('hash'),
    files: kept.map((url) => ({ url, integrity: integrity(files.get(url === './' ? 'index.html' : url)) })),
    // The notice, kept once it is read (not beforehand).
    notice: noticeUrl,
    version: short(hashes.join('\n')),
  }),
);

// Written where changed; what the site holds besides removed.
const present = new Set();
const walk = async (dir) => {
  let entries = [];
  try {
    entries = await readdir(path.join(site, dir), { withFileTypes: true });
  } catch {
    return;
  }
  for (const e of entries) {
    const name = dir ? `${dir}/${e.name}` : e.name;
    if (e.isDirectory()) await walk(name);
    else present.add(name);
  }
};
await walk('');
for (const [name, bytes] of files) {
  const target = path.join(site, name);
  if (present.has(name)) {
    const old = await readFile(target);
    if (old.equals(bytes)) continue;
  }
  await mkdir(path.dirname(target), { recursive: true });
  // Whole or not at all, for a server that serves it meanwhile.
  await writeFile(`${target}.new`, bytes);
  await rename(`${target}.new`, target);
}
for (const name of present) if (!files.has(name)) await rm(path.join(site, name), { force: true });
// And the folders that this leaves empty.
for (const dir of new Set([...present].map((name) => path.dirname(name)).filter((d) => d !== '.'))) {
  if (![...files.keys()].some((name) => name.startsWith(`${dir}/`))) await rm(path.join(site, dir), { recursive: true, force: true });
}
