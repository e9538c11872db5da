// Instantiation of dist/tkv.wasm.  The module is linked standalone (no
// Emscripten JavaScript runtime), so Node.js and browsers load it alike.  Its
// imports are the few system calls that the C library's runtime links in:
// the clock and the environment are given; files exist only when the
// caller gives a file system (Node.js: see `files` below), for the
// temporary file that judged streams spill their input to.  Every other
// file call fails with ENOSYS, as does any call a later build may add.

// WASI's error numbers, which are also the module's errno values.
const ERRNO = { EACCES: 2, EBADF: 8, EEXIST: 20, EINVAL: 28, EIO: 29, ENOENT: 44, ENOSPC: 51, ENOSYS: 52, EPERM: 63 };
const errnoOf = (e) => ERRNO[e?.code] ?? ERRNO.EIO;

const FIRST_FD = 16; // descriptors handed out for files; 0 to 2 are the standard streams

// The file calls over Node's fs (`fs`: node:fs, `tmpdir`: the directory for
// temporary files).  A file is the spill of one judged stream: made with
// mkstemp, unlinked at once, written, read back and closed by the library.
function fileCalls(files, view, heap) {
  const open = new Map(); // descriptor -> { fd, position }
  let next = FIRST_FD;
  const text = (p) => {
    const bytes = heap();
    let end = p;
    while (bytes[end]) end++;
    return new TextDecoder().decode(bytes.subarray(p, end));
  };
  // The pieces of an iovec list: [address, length] pairs.
  const pieces = (iovs, count) => {
    const v = view();
    const out = [];
    for (let i = 0; i < count; i++) out.push([v.getUint32(iovs + 8 * i, true), v.getUint32(iovs + 8 * i + 4, true)]);
    return out;
  };
  const transfer = (fd, iovs, count, done, move) => {
    const f = open.get(fd);
    if (!f) return fd <= 2 && move === 'write' ? stdio(iovs, count, done) : ERRNO.EBADF;
    let total = 0;
    try {
      for (const [at, length] of pieces(iovs, count)) {
        const bytes = heap().subarray(at, at + length);
        const n = move === 'write' ? files.fs.writeSync(f.fd, bytes, 0, length, f.position) : files.fs.readSync(f.fd, bytes, 0, length, f.position);
        f.position += n;
        total += n;
        if (n < length) break;
      }
    } catch (e) {
      return errnoOf(e);
    }
    view().setUint32(done, total, true);
    return 0;
  };
  // The library writes no log; anything for the standard streams is dropped.
  const stdio = (iovs, count, done) => {
    view().setUint32(done, pieces(iovs, count).reduce((n, [, length]) => n + length, 0), true);
    return 0;
  };
  return {
    environment: [`TMPDIR=${files.tmpdir}`],
    wasi: {
      fd_write: (fd, iovs, count, done) => transfer(fd, iovs, count, done, 'write'),
      fd_read: (fd, iovs, count, done) => transfer(fd, iovs, count, done, 'read'),
      // (fd, offset, whence, out): the offset is a BigInt where the module
      // takes 64-bit parameters as such, else two 32-bit halves.
      fd_seek(fd, ...rest) {
        const f = open.get(fd);
        if (!f) return ERRNO.EBADF;
        const [offset, whence, out] =
          rest.length === 3 ? [Number(rest[0]), rest[1], rest[2]] : [rest[0] + rest[1] * 2 ** 32, rest[2], rest[3]];
        let base = 0;
        if (whence === 1) base = f.position;
        else if (whence === 2) base = files.fs.fstatSync(f.fd).size;
        if (base + offset < 0) return ERRNO.EINVAL;
        f.position = base + offset;
        view().setBigUint64(out, BigInt(f.position), true);
        return 0;
      },
      fd_close(fd) {
        const f = open.get(fd);
        if (!f) return ERRNO.EBADF;
        open.delete(fd);
        try {
          files.fs.closeSync(f.fd);
          return 0;
        } catch (e) {
          return errnoOf(e);
        }
      },
    },
    env: {
      tkvjs_file_open(path, exclusive) {
        try {
          const fd = files.fs.openSync(text(path), exclusive ? 'wx+' : 'w+', 0o600);
          open.set(next, { fd, position: 0 });
          return next++;
        } catch (e) {
          return -errnoOf(e);
        }
      },
      __syscall_unlink(path) {
        try {
          files.fs.unlinkSync(text(path));
          return 0;
        } catch (e) {
          return -errnoOf(e);
        }
      },
    },
  };
}

function systemCalls(getMemory, files) {
  const view = () => new DataView(getMemory().buffer);
  const heap = () => new Uint8Array(getMemory().buffer);
  const fileSystem = files
    ? fileCalls(files, view, heap)
    : { environment: [], wasi: {}, env: { tkvjs_file_open: () => -ERRNO.EPERM } };
  const environment = fileSystem.environment.map((entry) => new TextEncoder().encode(entry + '\0'));
  return {
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`tkv: the WebAssembly module stopped (exit ${code})`);
      },
      clock_time_get(_id, _precision, out) {
        view().setBigUint64(out, BigInt(Math.round(Date.now() * 1e6)), true);
        return 0;
      },
      environ_sizes_get(count, size) {
        view().setUint32(count, environment.length, true);
        view().setUint32(size, environment.reduce((n, e) => n + e.length, 0), true);
        return 0;
      },
      environ_get(pointers, buffer) {
        let at = buffer;
        environment.forEach((entry, i) => {
          view().setUint32(pointers + 4 * i, at, true);
          heap().set(entry, at);
          at += entry.length;
        });
        return 0;
      },
      ...fileSystem.wasi,
    },
    env: {
      emscripten_notify_memory_growth() {}, // views are taken anew at every call
      ...fileSystem.env,
    },
  };
}

// The import object for a compiled module: the calls above, ENOSYS for the rest.
function importsFor(module, getMemory, files) {
  const known = systemCalls(getMemory, files);
  const imports = {};
  for (const { module: space, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') throw new Error(`tkv: the WebAssembly module imports a ${kind} (${space}.${name})`);
    imports[space] ??= {};
    imports[space][name] =
      known[space]?.[name] ?? (space === 'wasi_snapshot_preview1' ? () => ERRNO.ENOSYS : () => -ERRNO.ENOSYS);
  }
  return imports;
}

/**
 * Compiles the module.
 * @param {BufferSource | WebAssembly.Module | Response | PromiseLike<Response>} source
 * @returns {Promise<WebAssembly.Module>}
 */
export async function compileTkv(source) {
  source = await source;
  if (source instanceof WebAssembly.Module) return source;
  if (typeof Response !== 'undefined' && source instanceof Response) {
    if (!source.ok) throw new Error(`tkv: cannot load the WebAssembly module (HTTP ${source.status})`);
    // Servers that do not send application/wasm defeat streaming compilation.
    return WebAssembly.compile(await source.arrayBuffer());
  }
  return WebAssembly.compile(source);
}

/**
 * An instance of the compiled module.  `files` ({ fs, tmpdir }: Node's
 * node:fs and a directory), when given, lets judged streams spill to a
 * temporary file.
 * @returns {Promise<WebAssembly.Exports>}
 */
export async function instantiateTkv(module, files = null) {
  let memory = null;
  const instance = await WebAssembly.instantiate(module, importsFor(module, () => memory, files));
  memory = instance.exports.memory;
  instance.exports._initialize();
  return instance.exports;
}

/** Decodes the base64 text of an embedded module. */
export function base64Bytes(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}
