// Runs a WASI command module as a console runs a program: its arguments,
// the bytes of its standard input, and a folder of files as its current
// directory; gives its exit status and every byte it wrote to standard
// output and standard error. No rule of any program is in this file: the
// page, its worker and the tests run every program through it.
import { Directory, Fd, File, OpenFile, PreopenDirectory, WASI, wasi } from '@bjorn3/browser_wasi_shim';

// Standard output or error: the bytes written, in order, in one buffer
// that grows as they come. It reports itself as no terminal, so the
// program writes in blocks, not a line at a time.
class Output extends Fd {
  constructor(buffer = new Uint8Array()) {
    super();
    this.buffer = buffer;
    this.size = 0;
  }

  // Appends bytes (a view, copied).
  append(bytes) {
    const size = this.size + bytes.byteLength;
    if (size > this.buffer.byteLength) {
      const grown = new Uint8Array(Math.max(64 << 10, 2 * size));
      grown.set(this.buffer.subarray(0, this.size));
      this.buffer = grown;
    }
    this.buffer.set(bytes, this.size);
    this.size = size;
  }

  fd_write(data) {
    this.append(data);
    return { ret: wasi.ERRNO_SUCCESS, nwritten: data.byteLength };
  }

  fd_fdstat_get() {
    const fdstat = new wasi.Fdstat(wasi.FILETYPE_UNKNOWN, 0);
    fdstat.fs_rights_base = BigInt(wasi.RIGHTS_FD_WRITE);
    return { ret: wasi.ERRNO_SUCCESS, fdstat };
  }

  bytes() {
    return this.buffer.subarray(0, this.size);
  }
}

// A file open for reading that hands each read a view of its bytes, where
// the shim's own copies them first: the copy into the module's memory is
// the only one.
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
// Blob synchronously.
const SLICE = 8 << 20;
class OpenBlob extends Fd {
  constructor(file) {
    super();
    this.file = file;
    this.file_pos = 0;
    this.at = 0;
    this.slice = new Uint8Array();
  }

  fd_read(size) {
    const { blob } = this.file;
    if (this.file_pos < this.at || this.file_pos >= this.at + this.slice.byteLength) {
      this.at = this.file_pos;
      const end = Math.min(blob.size, this.at + Math.max(size, SLICE));
      this.slice = new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob.slice(this.at, end)));
    }
    const from = this.file_pos - this.at;
    const data = this.slice.subarray(from, from + size);
    this.file_pos += data.byteLength;
    return { ret: wasi.ERRNO_SUCCESS, data };
  }

  fd_seek(offset, whence) {
    const base = { [wasi.WHENCE_SET]: 0, [wasi.WHENCE_CUR]: this.file_pos, [wasi.WHENCE_END]: this.file.blob.size };
    const to = (base[whence] ?? NaN) + Number(offset);
    if (!(to >= 0)) return { ret: wasi.ERRNO_INVAL, offset: 0n };
    this.file_pos = to;
    return { ret: wasi.ERRNO_SUCCESS, offset: BigInt(to) };
  }

  fd_tell() {
    return { ret: wasi.ERRNO_SUCCESS, offset: BigInt(this.file_pos) };
  }

  fd_fdstat_get() {
    return { ret: wasi.ERRNO_SUCCESS, fdstat: new wasi.Fdstat(wasi.FILETYPE_REGULAR_FILE, 0) };
  }

  fd_filestat_get() {
    return { ret: wasi.ERRNO_SUCCESS, filestat: this.file.stat() };
  }
}

class BlobFile extends File {
  constructor(blob) {
    super(new Uint8Array(), { readonly: true });
    this.blob = blob;
  }

  get size() {
    return BigInt(this.blob.size);
  }

  path_open(oflags, rights, fdflags) {
    const opened = super.path_open(oflags, rights, fdflags);
    if (opened.fd_obj) opened.fd_obj = new OpenBlob(this);
    return opened;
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

  path_open(oflags, rights, fdflags) {
    this.opened();
    return super.path_open(oflags, rights, fdflags);
  }
}
export const placeholderOf = (opened) => new Placeholder(opened);

// A directory of the folder (a name that is no file).
export const directoryOf = (entries = []) => new Directory(new Map(entries));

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

const encoder = new TextEncoder();
const asBytes = (value) => (typeof value === 'string' ? encoder.encode(value) : value);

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
    this.wasi = new WASI([], [], [], { debug: false });
    // The arguments as bytes, counted in bytes: the shim counts a string's
    // UTF-16 units and writes its UTF-8, which overruns the module's buffer
    // for any argument beyond ASCII.
    const imports = this.wasi.wasiImport;
    imports.args_sizes_get = (argc, size) => {
      const view = new DataView(this.instance.exports.memory.buffer);
      view.setUint32(argc, this.args.length, true);
      view.setUint32(size, this.args.reduce((n, arg) => n + arg.byteLength + 1, 0), true);
      return wasi.ERRNO_SUCCESS;
    };
    imports.args_get = (argv, buffer) => {
      const memory = this.instance.exports.memory.buffer;
      const view = new DataView(memory);
      const bytes = new Uint8Array(memory);
      for (const arg of this.args) {
        view.setUint32(argv, buffer, true);
        argv += 4;
        bytes.set(arg, buffer);
        bytes[buffer + arg.byteLength] = 0;
        buffer += arg.byteLength + 1;
      }
      return wasi.ERRNO_SUCCESS;
    };
    // A write to standard output or error is copied once, from the
    // module's memory into the Output, where the shim makes a copy of each
    // block first.
    const write = imports.fd_write;
    imports.fd_write = (fd, iovs, count, written) => {
      const output = this.wasi.fds[fd];
      if (!(output instanceof Output)) return write(fd, iovs, count, written);
      const memory = this.instance.exports.memory.buffer;
      const view = new DataView(memory);
      let n = 0;
      for (let i = 0; i < count; ++i) {
        const length = view.getUint32(iovs + 8 * i + 4, true);
        output.append(new Uint8Array(memory, view.getUint32(iovs + 8 * i, true), length));
        n += length;
      }
      view.setUint32(written, n, true);
      return wasi.ERRNO_SUCCESS;
    };
    this.instance = await WebAssembly.instantiate(this.module, { wasi_snapshot_preview1: imports });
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
    this.args = args.map(asBytes);
    this.wasi.fds = [
      new OpenForReading(new File(asBytes(stdin), { readonly: true })),
      out,
      err,
      new PreopenDirectory('.', folder),
    ];
    this.used = true;
    const status = this.wasi.start(this.instance);
    return { status, out: out.bytes(), err: err.bytes() };
  }
}
