// The worker that searches the user's own lists: it reads each list a
// slice at a time as the program reads it, so a list of any size runs in
// little memory, and a long search leaves the page free. Its messages are
// those of protocol.js. It runs from the page's own bundle (app.js).
import { Program, compile, fileOfBlob, hasSimd } from './loader.js';
import { runSearch } from './search.js';
import { BUILD } from './build.js';

export function serveWorker() {
  const module = hasSimd() ? BUILD.modules.simd : BUILD.modules.portable;
  const program = compile(new URL(module.url, self.location.href), module.integrity).then((m) =>
    Program.load(m, BUILD.program),
  );
  let files = new Map();
  let known = new Map();

  self.onmessage = async ({ data }) => {
    const { id } = data;
    try {
      if (data.use) {
        files = new Map(data.use.map((file) => [file.name, file]));
        known = new Map();
        self.postMessage({ id, result: null });
        return;
      }
      const lists = {
        names: [...files.keys()],
        read: async (name) => {
          self.postMessage({ id, reading: name });
          return fileOfBlob(files.get(name));
        },
      };
      const result = await runSearch(await program, data.args, lists, known);
      self.postMessage({ id, result }, [result.out.buffer, result.err.buffer]);
      (await program).reset(); // while the page shows the words
    } catch (error) {
      self.postMessage({ id, error: error?.message ?? String(error) });
    }
  };
}
