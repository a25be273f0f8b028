// The black-box table in the browser: node table.mjs SITE ROOT COUNT runs
// case n (1 to COUNT) through the page's own loader, quintaro.js, in
// headless Chromium, one after the other in one instance as the page does, with the files of the folder ROOT/C<n> as the
// program's folder and ROOT/IN/<n> as its standard input, and writes what
// the program gave to ROOT/OUT/<n>, ROOT/ERR/<n> and ROOT/STATUS/<n>.
import { readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [site, root, count] = process.argv.slice(2);

// A folder as the page gets it: [name, base64 bytes] for a file and
// [name, null] for a directory.
async function folderOf(dir) {
  const entries = [];
  for (const e of await readdir(dir, { withFileTypes: true })) {
    entries.push([e.name, e.isDirectory() ? null : (await readFile(path.join(dir, e.name))).toString('base64')]);
  }
  return entries;
}

const cases = [];
for (let n = 1; n <= Number(count); ++n) {
  cases.push({
    input: (await readFile(path.join(root, 'IN', String(n)))).toString('base64'),
    folder: await folderOf(path.join(root, `C${n}`)),
  });
}

const server = await serve(site);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  const results = await page.evaluate(async (all) => {
    const q = await import('./quintaro.js');
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const b64 = (u8) => btoa(Array.from(u8, (b) => String.fromCharCode(b)).join(''));
    // One instance for every case, as the page's worker runs its lookups.
    const program = await q.Quintaro.load(await q.compileQuintaro(location.href));
    const out = [];
    for (const c of all) {
      const folder = new q.Folder(
        c.folder.map(([name, data]) => [name, data === null ? q.directoryOf() : q.fileOf(bytes(data))]),
      );
      const r = await program.run(bytes(c.input), folder);
      out.push({ out: b64(r.out), err: b64(r.err), status: r.status });
    }
    return out;
  }, cases);
  for (const [i, r] of results.entries()) {
    const n = String(i + 1);
    await writeFile(path.join(root, 'OUT', n), Buffer.from(r.out, 'base64'));
    await writeFile(path.join(root, 'ERR', n), Buffer.from(r.err, 'base64'));
    await writeFile(path.join(root, 'STATUS', n), String(r.status));
  }
} finally {
  await browser.close();
  await server.close();
}
