// Instantiation of dist/tkv.wasm.  The module is linked standalone: it
// imports only a process exit (never reached: nothing in the library exits)
// and a notice of memory growth (the views are taken anew at every call), so
// no Emscripten runtime is needed and Node.js and browsers load it alike.

const imports = {
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`tkv: the WebAssembly module stopped (exit ${code})`);
    },
  },
  env: {
    emscripten_notify_memory_growth() {},
  },
};

/**
 * @param {BufferSource | WebAssembly.Module | Response | PromiseLike<Response>} source
 * @returns {Promise<WebAssembly.Exports>}
 */
export async function instantiateTkv(source) {
  source = await source;
  let instance;
  if (source instanceof WebAssembly.Module) {
    instance = await WebAssembly.instantiate(source, imports);
  } else if (typeof Response !== 'undefined' && source instanceof Response) {
    if (!source.ok) throw new Error(`tkv: cannot load the WebAssembly module (HTTP ${source.status})`);
    // Servers that do not send application/wasm defeat streaming compilation.
    instance = (await WebAssembly.instantiate(await source.arrayBuffer(), imports)).instance;
  } else {
    instance = (await WebAssembly.instantiate(source, imports)).instance;
  }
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
