// The worker that searches the user's own lists: it reads each list a
// slice at a time as the program reads it, so a list of any size runs in
// little memory, and a long search leaves the page free. Its messages are
// those of protocol.js. It runs from the page's own bundle (app.js).
import { Program, compile, fileOfBlob, hasSimd } from './loader.js';
import { runSearch } from './search.js';
import { BUILD } from './build.js';

export function serveWorker() {
  // The page's compiled module where it sends one, else the module this
  // engine runs, fetched.
  let program = null;
  const load = (module) => {
    if (module) return Program.load(module, BUILD.program);
    const chosen = hasSimd() ? BUILD.modules.simd : BUILD.modules.portable;
    return compile(new URL(chosen.url, self.location.href), chosen.integrity).then((m) => Program.load(m, BUILD.program));
  };
  let files = new Map();
  let names = []; // files' names, one array for as long as they are used
  let known = new Map();

  self.onmessage = async ({ data }) => {
    const { id } = data;
    try {
      if (data.use) {
        program ??= load(data.module);
        await program;
        files = new Map(data.use.map((file) => [file.name, file]));
        names = [...files.keys()];
        known = new Map();
        self.postMessage({ id, result: null });
        return;
      }
      const lists = {
        names,
        read: async (name) => {
          self.postMessage({ id, reading: name });
          return fileOfBlob(files.get(name));
        },
      };
      program ??= load(null);
      const result = await runSearch(await program, data.args, lists, known);
      self.postMessage({ id, result }, [result.out.buffer, result.err.buffer]);
      (await program).reset(); // while the page shows the words
    } catch (error) {
      self.postMessage({ id, error: error?.message ?? String(error) });
    }
  };
}
