// Runs a WASI command module as a console runs a program: its arguments,
// the bytes of its standard input, and a folder of files as its current
// directory; gives its exit status and every byte it wrote to standard
// output and standard error. No rule of any program is in this file: the
// page, its worker and the tests run every program through it.
import { Descriptor, FolderEntry, Host, Output, ReadOnlyFile, preopened, seekTo } from './wasi.js';

// The program's current directory: name to entry, as a Map. Every name the
// program looks for and does not find is kept in missed, so that a caller
// can fetch that file and run the program again.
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

// A read-only file of the folder that reads a Blob (a file the user chose)
// a slice at a time as the program reads it, so that a file of any size
// takes no more memory than a slice: in a worker only, which can read a
// Blob synchronously. Each file keeps the slice read last, for every run
// after: a list no longer than a slice is read from the device once, and
// the lists read hold a slice each at most.
const SLICE = 8 << 20;
class OpenBlob extends Descriptor {
  constructor(file) {
    super();
    this.file = file;
    this.position = 0;
  }

  read(size) {
    const { file } = this;
    if (this.position >= file.blob.size) return { ret: 0, data: new Uint8Array() };
    if (this.position < file.at || this.position >= file.at + file.slice.byteLength) {
      const end = Math.min(file.blob.size, this.position + Math.max(size, SLICE));
      file.slice = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.blob.slice(this.position, end)));
      file.at = this.position;
    }
    const from = this.position - file.at;
    const data = file.slice.subarray(from, from + size);
    this.position += data.byteLength;
    return { ret: 0, data };
  }

  seek(offset, whence) {
    const to = seekTo(offset, whence, this.position, this.file.blob.size);
    if (to < 0n) return { ret: 28, offset: 0n }; // INVAL
    this.position = Number(to);
    return { ret: 0, offset: to };
  }

  fdstat() {
    return { ret: 0, type: 4, rights: 0n }; // a regular file
  }

  filestat() {
    return this.file.stat();
  }
}

class BlobFile extends ReadOnlyFile {
  constructor(blob) {
    super(new Uint8Array());
    this.blob = blob;
    this.at = 0;
    this.slice = new Uint8Array();
  }

  get size() {
    return BigInt(this.blob.size);
  }

  descriptor() {
    return new OpenBlob(this);
  }
}
export const fileOfBlob = (blob) => new BlobFile(blob);

// A file of the folder that stands for one not read yet: empty, and
// opened() is called when the program opens it.
class Placeholder extends ReadOnlyFile {
  constructor(opened) {
    super(new Uint8Array());
    this.opened = opened;
  }

  open(oflags, rights, fdflags) {
    this.opened();
    return super.open(oflags, rights, fdflags);
  }
}
export const placeholderOf = (opened) => new Placeholder(opened);

// A directory of the folder (a name that is no file).
export const directoryOf = (entries = []) => new FolderEntry(new Map(entries));

// The smallest module that uses a SIMD128 instruction: an engine that
// validates it runs the SIMD build.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);
export const hasSimd = () => WebAssembly.validate(SIMD_PROBE);

// Compiles the module at url (a URL or a string), checked against its
// integrity ("sha256-…") where one is given, as it downloads where the
// server says it is WebAssembly.
export async function compile(url, integrity) {
  const response = await fetch(url, integrity ? { integrity } : {});
  if (!response.ok) throw new Error(`${new URL(url, self.location.href).pathname}: ${response.status}`);
  if (response.headers.get('Content-Type')?.startsWith('application/wasm')) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

// The bytes of an argument: a string's are kept, since a page runs the
// same few arguments again and again, and encoding them costs more than
// the rest of making a run ready.
const encoder = new TextEncoder();
const encoded = new Map();
function asBytes(value) {
  if (typeof value !== 'string') return value;
  let bytes = encoded.get(value);
  if (bytes === undefined) {
    if (encoded.size >= 256) encoded.clear();
    bytes = encoder.encode(value);
    encoded.set(value, bytes);
  }
  return bytes;
}

// A program, ready to run again and again in one instance: after each run
// its memory is put back as instantiation left it, and its stack pointer at
// the top, which is where a new instance would start. Making a new instance
// for each run costs more than a short run: the first write to each page of
// a new memory makes the system supply that page. Where the instance can't
// be put back (its memory grew, or the module keeps its stack pointer to
// itself), the next run gets a new one.
const SPARE_LIMIT = 64 << 20;
export class Program {
  static async load(module, name) {
    const program = new Program(module, name);
    await program.instantiate();
    return program;
  }

  constructor(module, name) {
    this.module = module;
    this.name = name;
    this.last = Promise.resolve();
    // Buffers for standard output that a caller gave back, for the runs
    // after: the first write to each page of a new buffer makes the system
    // supply that page, which costs more than the copy into it.
    this.spare = [];
  }

  async instantiate() {
    this.host = new Host();
    this.instance = await WebAssembly.instantiate(this.module, { wasi_snapshot_preview1: this.host.imports });
    const { memory, __stack_pointer: stack } = this.instance.exports;
    this.pristine = stack ? new Uint8Array(memory.buffer).slice() : null;
    this.stackTop = stack?.value;
    this.used = false;
  }

  // Puts the instance back for the next run; the run does it itself if
  // need be, but a caller with time to spare can do it first.
  reset() {
    const reset = this.last.then(() => this.resetNow());
    this.last = reset.catch(() => {});
    return reset;
  }

  async resetNow() {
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

  // Takes back the buffer of a result's output (result.out), which its
  // caller reads no more, for a later run. Very large ones are left to go.
  recycle(out) {
    const { buffer } = out;
    if (buffer.byteLength === 0 || buffer.byteLength > SPARE_LIMIT || this.spare.some((b) => b.buffer === buffer)) return;
    if (this.spare.length < 2) this.spare.push(new Uint8Array(buffer));
  }

  // One run: { status, out, err } for the arguments args (strings or
  // bytes, the program's name first), the bytes of stdin on standard input
  // and folder (a Folder) as the current directory. Runs come one at a time,
  // in the order asked.
  run(request = {}) {
    const run = this.last.then(() => this.runNow(request));
    this.last = run.catch(() => {});
    return run;
  }

  async runNow({ args = [this.name], stdin = new Uint8Array(), folder = new Folder() }) {
    await this.resetNow();
    const out = new Output(this.spare.pop());
    const err = new Output();
    this.host.args = args.map(asBytes);
    this.host.fds = [new ReadOnlyFile(asBytes(stdin)).descriptor(), out, err, preopened(folder)];
    this.used = true;
    const status = this.host.start(this.instance);
    return { status, out: out.bytes(), err: err.bytes() };
  }
}
