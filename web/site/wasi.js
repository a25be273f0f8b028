// The calls of WASI preview 1 that a command module makes of its host, over
// files and folders held in the page: exactly those the programs import
// (arguments, environment, descriptors, reads and writes, seeks, stat,
// path_open and exit), and nothing else. A folder is a Map of name to
// entry; files and folders are read-only. A call that a descriptor has no
// operation for answers NOTSUP.

// Error numbers, file types, flags and rights of WASI preview 1.
const BADF = 8;
const EXIST = 20;
const INVAL = 28;
const NAMETOOLONG = 37;
const NOENT = 44;
const NOTDIR = 54;
const NOTSUP = 58;
const PERM = 63;
const ROFS = 69;
const NOTCAPABLE = 76;
const UNKNOWN = 0;
const DIRECTORY = 3;
const REGULAR_FILE = 4;
const OFLAGS_CREAT = 1;
const OFLAGS_DIRECTORY = 2;
const OFLAGS_EXCL = 4;
const OFLAGS_TRUNC = 8;
const FDFLAGS_APPEND = 1;
const RIGHTS_FD_WRITE = 64n;
const WHENCE_SET = 0;
const WHENCE_CUR = 1;
const WHENCE_END = 2;

// What a descriptor answers to a call it has no answer of its own for:
// to a read, a write or a seek, the error refused (NOTSUP, where a folder
// answers BADF).
export class Descriptor {
  constructor(refused = NOTSUP) {
    this.refused = refused;
  }

  read() {
    return { ret: this.refused, data: new Uint8Array() };
  }

  write() {
    return { ret: this.refused, written: 0 };
  }

  seek() {
    return { ret: this.refused, offset: 0n };
  }

  fdstat() {
    return { ret: NOTSUP };
  }

  filestat() {
    return { ret: NOTSUP };
  }

  prestat() {
    return { ret: NOTSUP };
  }

  open() {
    return { ret: NOTDIR };
  }

  stat() {
    return { ret: NOTSUP };
  }
}

// Where a seek by offset (a BigInt) from whence comes to, or -1n where
// whence is none.
export function seekTo(offset, whence, position, size) {
  const from = { [WHENCE_SET]: 0n, [WHENCE_CUR]: BigInt(position), [WHENCE_END]: BigInt(size) }[whence];
  return from === undefined ? -1n : from + offset;
}

// A file open for reading that hands each read a view of its bytes: the
// copy into the module's memory is the only one.
export class OpenBytes extends Descriptor {
  constructor(file) {
    super();
    this.file = file;
    this.position = 0;
  }

  read(size) {
    const data = this.file.data.subarray(this.position, this.position + size);
    this.position += data.byteLength;
    return { ret: 0, data };
  }

  write() {
    return { ret: BADF, written: 0 };
  }

  seek(offset, whence) {
    const to = seekTo(offset, whence, this.position, this.file.data.byteLength);
    if (to < 0n) return { ret: INVAL, offset: 0n };
    this.position = Number(to);
    return { ret: 0, offset: to };
  }

  fdstat() {
    return { ret: 0, type: REGULAR_FILE, rights: 0n };
  }

  filestat() {
    return { ret: 0, type: REGULAR_FILE, size: this.file.size };
  }
}

// A read-only file of a folder, from its bytes; open(oflags, rights,
// fdflags) gives its descriptor, opened() (where given) is told first.
export class ReadOnlyFile {
  constructor(data) {
    this.data = data;
  }

  get size() {
    return BigInt(this.data.byteLength);
  }

  stat() {
    return { ret: 0, type: REGULAR_FILE, size: this.size };
  }

  open(oflags, rights, fdflags) {
    if ((rights & RIGHTS_FD_WRITE) === RIGHTS_FD_WRITE || oflags & OFLAGS_TRUNC) return { ret: PERM };
    const fd = this.descriptor();
    if (fdflags & FDFLAGS_APPEND) fd.seek(0n, WHENCE_END);
    return { ret: 0, fd };
  }

  descriptor() {
    return new OpenBytes(this);
  }
}

// A folder: its entries, a Map of name to file or folder.
export class FolderEntry {
  constructor(entries) {
    this.entries = entries;
  }

  stat() {
    return { ret: 0, type: DIRECTORY, size: 0n };
  }

  open() {
    return { ret: 0, fd: new OpenFolder(this) };
  }
}

// The entry at path (a string) under folder, as the program names it:
// relative, "." and empty parts passed over, ".." never above the folder,
// and a path that ends in "/" a folder.
function lookUp(folder, path) {
  if (path.startsWith('/')) return { ret: NOTCAPABLE };
  if (path.includes('\0')) return { ret: INVAL };
  const parts = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.pop() === undefined) return { ret: NOTCAPABLE };
    } else {
      parts.push(part);
    }
  }
  let entry = folder;
  for (const part of parts) {
    if (!(entry instanceof FolderEntry)) return { ret: NOTDIR };
    entry = entry.entries.get(part);
    if (entry === undefined) return { ret: NOENT };
  }
  if (path.endsWith('/') && !(entry instanceof FolderEntry)) return { ret: NOTDIR };
  return { ret: 0, entry };
}

// A folder open: the program's current directory when preopened with a
// name (its bytes).
class OpenFolder extends Descriptor {
  constructor(folder, name) {
    super(BADF);
    this.folder = folder;
    this.name = name;
  }

  fdstat() {
    return { ret: 0, type: DIRECTORY, rights: 0n };
  }

  filestat() {
    return this.folder.stat();
  }

  prestat() {
    return this.name === undefined ? { ret: NOTSUP } : { ret: 0, name: this.name };
  }

  open(path, oflags, rights, fdflags) {
    const { ret, entry } = lookUp(this.folder, path);
    if (!entry) return { ret: ret === NOENT && oflags & OFLAGS_CREAT ? ROFS : ret };
    if (oflags & OFLAGS_EXCL) return { ret: EXIST };
    if (oflags & OFLAGS_DIRECTORY && !(entry instanceof FolderEntry)) return { ret: NOTDIR };
    return entry.open(oflags, rights, fdflags);
  }

  stat(path) {
    const { ret, entry } = lookUp(this.folder, path);
    return entry ? entry.stat() : { ret };
  }
}

// The program's current directory, named ".", holding folder.
const CURRENT = new TextEncoder().encode('.');
export const preopened = (folder) => new OpenFolder(new FolderEntry(folder), CURRENT);

// Standard output or error: the bytes written, in order. It reports itself
// as no terminal, so the program writes in blocks, not a line at a time.
export class Output extends Descriptor {
  // buffer: one to write into, if the caller has one spare.
  constructor(buffer = new Uint8Array()) {
    super();
    this.buffer = buffer;
    this.size = 0;
  }

  // Appends the bytes of data (a view into the module's memory, copied):
  // the one copy they take.
  write(data) {
    const size = this.size + data.byteLength;
    if (size > this.buffer.byteLength) {
      const grown = new Uint8Array(Math.max(64 << 10, 2 * size));
      grown.set(this.buffer.subarray(0, this.size));
      this.buffer = grown;
    }
    this.buffer.set(data, this.size);
    this.size = size;
    return { ret: 0, written: data.byteLength };
  }

  fdstat() {
    return { ret: 0, type: UNKNOWN, rights: RIGHTS_FD_WRITE };
  }

  bytes() {
    return this.buffer.subarray(0, this.size);
  }
}

// The program's exit, by proc_exit.
class Exit {
  constructor(status) {
    this.status = status;
  }
}

// The host of one instance: its arguments (bytes each) and descriptors
// are set before each run. imports is what the module imports as
// wasi_snapshot_preview1.
export class Host {
  constructor() {
    this.args = [];
    this.fds = [];
    this.memory = null;
    // Views of the memory, made again only when it has grown (which
    // detaches the buffer they view).
    let buffer = null;
    let dataView = null;
    let byteView = null;
    const views = () => {
      if (this.memory.buffer !== buffer) {
        buffer = this.memory.buffer;
        dataView = new DataView(buffer);
        byteView = new Uint8Array(buffer);
      }
    };
    const view = () => (views(), dataView);
    const bytes = () => (views(), byteView);
    const decoder = new TextDecoder();
    const text = (at, length) => decoder.decode(bytes().slice(at, at + length));
    // Each call on a descriptor: BADF where there is none.
    const on =
      (call) =>
      (fd, ...rest) => {
        const descriptor = this.fds[fd];
        return descriptor === undefined ? BADF : call(descriptor, ...rest);
      };
    const stat = (at, { ret, type, size }) => {
      if (ret === 0) {
        const v = view();
        for (let i = 0; i < 64; i += 8) v.setBigUint64(at + i, 0n, true);
        v.setUint8(at + 16, type);
        v.setBigUint64(at + 32, size, true);
      }
      return ret;
    };
    // Each buffer of an iovec array: { at, length }.
    const buffers = (at, count) => {
      const v = view();
      return Array.from({ length: count }, (_, i) => ({
        at: v.getUint32(at + 8 * i, true),
        length: v.getUint32(at + 8 * i + 4, true),
      }));
    };
    this.imports = {
      args_sizes_get: (count, size) => {
        const v = view();
        v.setUint32(count, this.args.length, true);
        v.setUint32(size, this.args.reduce((n, arg) => n + arg.byteLength + 1, 0), true);
        return 0;
      },
      args_get: (argv, buffer) => {
        const v = view();
        const b = bytes();
        for (const arg of this.args) {
          v.setUint32(argv, buffer, true);
          argv += 4;
          b.set(arg, buffer);
          b[buffer + arg.byteLength] = 0;
          buffer += arg.byteLength + 1;
        }
        return 0;
      },
      environ_sizes_get: (count, size) => {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      environ_get: () => 0,
      fd_close: (fd) => {
        if (this.fds[fd] === undefined) return BADF;
        this.fds[fd] = undefined;
        return 0;
      },
      fd_fdstat_get: on((descriptor, at) => {
        const { ret, type, rights } = descriptor.fdstat();
        if (ret === 0) {
          const v = view();
          v.setUint8(at, type);
          v.setUint16(at + 2, 0, true);
          v.setBigUint64(at + 8, rights, true);
          v.setBigUint64(at + 16, 0n, true);
        }
        return ret;
      }),
      fd_filestat_get: on((descriptor, at) => stat(at, descriptor.filestat())),
      fd_prestat_get: on((descriptor, at) => {
        const { ret, name } = descriptor.prestat();
        if (ret === 0) {
          view().setUint32(at, 0, true);
          view().setUint32(at + 4, name.byteLength, true);
        }
        return ret;
      }),
      fd_prestat_dir_name: on((descriptor, at, length) => {
        const { ret, name } = descriptor.prestat();
        if (ret !== 0) return ret;
        bytes().set(name.subarray(0, length), at);
        return name.byteLength > length ? NAMETOOLONG : 0;
      }),
      fd_read: on((descriptor, iovs, count, done) => {
        let read = 0;
        let ret = 0;
        for (const { at, length } of buffers(iovs, count)) {
          const part = descriptor.read(length);
          ret = part.ret;
          if (ret !== 0) break;
          bytes().set(part.data, at);
          read += part.data.byteLength;
          if (part.data.byteLength !== length) break;
        }
        view().setUint32(done, read, true);
        return ret;
      }),
      fd_seek: on((descriptor, offset, whence, at) => {
        const { ret, offset: to } = descriptor.seek(offset, whence);
        view().setBigInt64(at, to, true);
        return ret;
      }),
      fd_write: on((descriptor, iovs, count, done) => {
        let written = 0;
        let ret = 0;
        for (const { at, length } of buffers(iovs, count)) {
          // A view: a descriptor that keeps the bytes copies them.
          const part = descriptor.write(bytes().subarray(at, at + length));
          ret = part.ret;
          if (ret !== 0) break;
          written += part.written;
          if (part.written !== length) break;
        }
        view().setUint32(done, written, true);
        return ret;
      }),
      path_filestat_get: on((descriptor, _flags, path, length, at) => stat(at, descriptor.stat(text(path, length)))),
      path_open: on((descriptor, _dirflags, path, length, oflags, rights, _inheriting, fdflags, at) => {
        const { ret, fd } = descriptor.open(text(path, length), oflags, rights, fdflags);
        if (ret !== 0) return ret;
        this.fds.push(fd);
        view().setUint32(at, this.fds.length - 1, true);
        return 0;
      }),
      proc_exit: (status) => {
        throw new Exit(status);
      },
    };
  }

  // Runs the command in instance: its exit status.
  start(instance) {
    this.memory = instance.exports.memory;
    try {
      instance.exports._start();
      return 0;
    } catch (error) {
      if (error instanceof Exit) return error.status;
      throw error;
    }
  }
}
