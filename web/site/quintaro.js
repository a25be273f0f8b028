// Runs quintaro.wasm as the console runs quintaro: the template's bytes as
// standard input, a folder of lists as the current directory, and every
// byte of standard output and standard error kept. The page's worker and
// the tests both run the program through here; no rule of the lookup is
// in this file.
import {
  Directory,
  Fd,
  File,
  OpenFile,
  PreopenDirectory,
  WASI,
  wasi,
} from './vendor/browser_wasi_shim/index.js';

// Standard output or error: the bytes written, in order. It reports itself
// as no terminal, so the program writes in blocks, not a line at a time.
class Output extends Fd {
  constructor() {
    super();
    this.chunks = [];
    this.size = 0;
  }

  fd_write(data) {
    this.chunks.push(data);
    this.size += data.byteLength;
    return { ret: wasi.ERRNO_SUCCESS, nwritten: data.byteLength };
  }

  fd_fdstat_get() {
    const fdstat = new wasi.Fdstat(wasi.FILETYPE_UNKNOWN, 0);
    fdstat.fs_rights_base = BigInt(wasi.RIGHTS_FD_WRITE);
    return { ret: wasi.ERRNO_SUCCESS, fdstat };
  }

  bytes() {
    const all = new Uint8Array(this.size);
    let at = 0;
    for (const chunk of this.chunks) {
      all.set(chunk, at);
      at += chunk.byteLength;
    }
    return all;
  }
}

// The program's current directory: name to entry, as a Map. Every name the
// program looks for and does not find is kept in missed, so that a caller
// can fetch that list and run the program again.
export class Folder extends Map {
  constructor(entries) {
    super(entries);
    this.missed = [];
  }

  get(name) {
    const entry = super.get(name);
    if (entry === undefined) this.missed.push(name);
    return entry;
  }
}

// A read-only file of the folder, from its bytes.
export const fileOf = (bytes) => new File(bytes, { readonly: true });

// A directory of the folder (a name that is no list).
export const directoryOf = (entries = []) => new Directory(new Map(entries));

// Compiles the module at url, with SIMD128 where the engine validates it,
// else the portable module beside it.
export async function compileQuintaro(base) {
  try {
    return await WebAssembly.compileStreaming(fetch(new URL('quintaro.wasm', base)));
  } catch (error) {
    if (!(error instanceof WebAssembly.CompileError)) throw error;
    return WebAssembly.compileStreaming(fetch(new URL('quintaro-portable.wasm', base)));
  }
}

// One run of the program: { out, err, status } for the bytes of input on
// standard input and folder (a Folder) as the current directory.
export async function runQuintaro(module, input, folder) {
  const out = new Output();
  const err = new Output();
  const stdin = new OpenFile(new File(input, { readonly: true }));
  const program = new WASI(['quintaro'], [], [stdin, out, err, new PreopenDirectory('.', folder)], {
    debug: false,
  });
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: program.wasiImport,
  });
  const status = program.start(instance);
  return { out: out.bytes(), err: err.bytes(), status };
}
