// The black-box table in a browser: node table.mjs ENGINE MODULE ROOT COUNT
// runs case n (1 to COUNT) through the page's own loader (site/loader.js,
// bundled as the page bundles it) in the engine ENGINE (see engines.mjs),
// one after the other in one instance as the page does, with the files of
// the folder ROOT/C<n> as the program's folder and ROOT/IN/<n> as its
// standard input, and writes what the program gave to ROOT/OUT/<n>,
// ROOT/ERR/<n> and ROOT/STATUS/<n>.
import { copyFile, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { serve } from './browser.mjs';
import { launch } from './engines.mjs';

const [engineName, modulePath, root, count] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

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

// A site of its own: the module and an empty page.
const loader = await build({
  entryPoints: [path.join(here, '../site/loader.js')],
  bundle: true,
  format: 'iife',
  globalName: 'QuintaroLoader',
  write: false,
});
const served = await mkdtemp(path.join(tmpdir(), 'quintaro-table-'));
await copyFile(modulePath, path.join(served, 'program.wasm'));
await writeFile(path.join(served, 'index.html'), '<!doctype html><title>table</title>\n');
const server = await serve(served);
const engine = await launch(engineName);
try {
  const page = await engine.open(server.url);
  await page.script(`${loader.outputFiles[0].text}; globalThis.QuintaroLoader = QuintaroLoader;`);
  const results = await page.eval(async (all) => {
    const q = globalThis.QuintaroLoader;
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const b64 = (u8) => btoa(Array.from(u8, (b) => String.fromCharCode(b)).join(''));
    // One instance for every case, as the page runs its searches.
    const program = await q.Program.load(await q.compile('program.wasm'), 'quintaro');
    const out = [];
    for (const c of all) {
      const folder = new q.Folder(
        c.folder.map(([name, data]) => [name, data === null ? q.directoryOf() : q.fileOf(bytes(data))]),
      );
      const r = await program.run({ stdin: bytes(c.input), folder });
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
  await page.close();
} finally {
  await engine.close();
  await server.close();
  await rm(served, { recursive: true });
}
