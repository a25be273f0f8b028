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

// A file open for reading that hands each read a view of its bytes, where
// the shim's own copies them first: the copy into the module's memory is
// the only one, which halves the time of a lookup in a large list.
class OpenForReading extends OpenFile {
  fd_read(size) {
    const from = Number(this.file_pos);
    const data = this.file.data.subarray(from, from + size);
    this.file_pos += BigInt(data.byteLength);
    return { ret: wasi.ERRNO_SUCCESS, data };
  }
}

class ReadOnlyFile extends File {
  constructor(bytes) {
    super(bytes, { readonly: true });
  }

  path_open(oflags, rights, fdflags) {
    const opened = super.path_open(oflags, rights, fdflags);
    if (opened.fd_obj) opened.fd_obj = new OpenForReading(this);
    return opened;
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
export const fileOf = (bytes) => new ReadOnlyFile(bytes);

// A directory of the folder (a name that is no list).
export const directoryOf = (entries = []) => new Directory(new Map(entries));

// Compiles the module at url, as it downloads where the server says it is
// WebAssembly.
async function compileFrom(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url.pathname}: ${response.status} ${response.statusText}`);
  if (response.headers.get('Content-Type')?.startsWith('application/wasm')) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

// Compiles the program from the folder at base: the module with SIMD128
// where the engine validates it, else the portable module beside it.
export async function compileQuintaro(base) {
  try {
    return await compileFrom(new URL('quintaro.wasm', base));
  } catch (error) {
    if (!(error instanceof WebAssembly.CompileError)) throw error;
    return compileFrom(new URL('quintaro-portable.wasm', base));
  }
}

// The program, ready to run again and again in one instance: after each
// run its memory is put back as instantiation left it, and its stack
// pointer at the top, which is where a new instance would start. Making a
// new instance for each run costs more than the lookup: the first write to
// each page of a new memory makes the system supply that page. Where the
// instance can't be put back (its memory grew, or the module keeps its
// stack pointer to itself), the next run gets a new one.
export class Quintaro {
  static async load(module) {
    const program = new Quintaro(module);
    await program.instantiate();
    return program;
  }

  constructor(module) {
    this.module = module;
  }

  async instantiate() {
    this.wasi = new WASI(['quintaro'], [], [], { debug: false });
    this.instance = await WebAssembly.instantiate(this.module, {
      wasi_snapshot_preview1: this.wasi.wasiImport,
    });
    const { memory, __stack_pointer: stack } = this.instance.exports;
    this.pristine = stack ? new Uint8Array(memory.buffer).slice() : null;
    this.stackTop = stack?.value;
    this.used = false;
  }

  // Puts the instance back for the next run; the run does it itself if
  // need be, but a caller with time to spare can do it first.
  async reset() {
    if (!this.used) return;
    const { memory, __stack_pointer: stack } = this.instance.exports;
    if (this.pristine && memory.buffer.byteLength === this.pristine.byteLength) {
      new Uint8Array(memory.buffer).set(this.pristine);
      stack.value = this.stackTop;
      this.used = false;
    } else {
      await this.instantiate();
    }
  }

  // One run: { out, err, status } for the bytes of input on standard input
  // and folder (a Folder) as the current directory.
  async run(input, folder) {
    await this.reset();
    const out = new Output();
    const err = new Output();
    const stdin = new OpenForReading(new File(input, { readonly: true }));
    this.wasi.fds = [stdin, out, err, new PreopenDirectory('.', folder)];
    this.used = true;
    const status = this.wasi.start(this.instance);
    return { out: out.bytes(), err: err.bytes(), status };
  }
}
