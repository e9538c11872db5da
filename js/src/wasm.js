// Instantiation of dist/tkv.wasm.  The module is linked standalone (no
// Emscripten JavaScript runtime), so Node.js and browsers load it alike.  Its
// imports are the few system calls that the C library's runtime links in:
// the clock and an empty environment are given; files do not exist here
// (the sessions keep all input in memory, see tkv_js.cpp), so every file
// call fails with ENOSYS, as does any call a later build may add.

const WASI_ENOSYS = 52;

function systemCalls(getMemory) {
  const view = () => new DataView(getMemory().buffer);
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
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      environ_get() {
        return 0;
      },
    },
    env: {
      emscripten_notify_memory_growth() {}, // views are taken anew at every call
    },
  };
}

// The import object for a compiled module: the calls above, the streams'
// read function, ENOSYS for the rest.
function importsFor(module, getMemory, read) {
  const known = systemCalls(getMemory);
  known.env.tkvjs_read = read;
  const imports = {};
  for (const { module: space, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') throw new Error(`tkv: the WebAssembly module imports a ${kind} (${space}.${name})`);
    imports[space] ??= {};
    imports[space][name] =
      known[space]?.[name] ?? (space === 'wasi_snapshot_preview1' ? () => WASI_ENOSYS : () => -WASI_ENOSYS);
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
 * An instance of the compiled module, with its own memory.  `read(dst,
 * length, session)` is the streams' input function (see core.js).
 * @returns {Promise<WebAssembly.Exports>}
 */
export async function instantiateTkv(module, read = () => -1) {
  let memory = null;
  const instance = await WebAssembly.instantiate(
    module,
    importsFor(module, () => memory, read),
  );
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
