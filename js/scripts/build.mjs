// Builds the WebAssembly module and the web page's script from the sources
// of the repository:
//
//   1. the table generator for the build machine (a plain CMake build in
//      build/js-host), since the generated tables are sources of the library;
//   2. the library for wasm32 with Emscripten (build/js-wasm), given the host
//      generator through TKV_HOST_GENTABLES;
//   3. js/dist/tkv.wasm: the library and js/wasm/tkv_js.cpp linked as a
//      standalone module (no Emscripten JavaScript runtime: src/wasm.js
//      instantiates it, the same way in Node.js and in browsers);
//   4. js/web/tkv-page.js: the page's script with the module embedded, one
//      classic script, so that the page works opened from its folder (browsers
//      neither fetch .wasm files nor load module scripts over file://).
//
// Environment: EMCMAKE, EMXX (default: emcmake, em++ on PATH), TKV_BUILD_JOBS
// (default 2).
import { spawnSync } from 'node:child_process';
import { mkdirSync, existsSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const jsDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const root = resolve(jsDir, '..');
const hostDir = join(root, 'build', 'js-host');
const wasmDir = join(root, 'build', 'js-wasm');
const jobs = process.env.TKV_BUILD_JOBS || '2';
const emcmake = process.env.EMCMAKE || 'emcmake';
const emxx = process.env.EMXX || 'em++';

function run(cmd, args, opts = {}) {
  console.log(`+ ${cmd} ${args.join(' ')}`);
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root, ...opts });
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} exited with ${r.status}`);
}

// Only the library is wanted from either tree: no tests, no Java.
const common = ['-DCMAKE_BUILD_TYPE=Release', '-DTKV_TESTS=OFF', '-DTKV_JAVA=OFF'];

if (!existsSync(join(hostDir, 'CMakeCache.txt'))) run('cmake', ['-S', root, '-B', hostDir, ...common]);
run('cmake', ['--build', hostDir, '--target', 'tkv_gentables', '-j', jobs]);
const gentables = join(hostDir, 'tools', 'tkv_gentables');

// WebAssembly SIMD (every current browser and Node.js runs it): the
// compiler vectorises the portable byte loops of the judging scanners and
// the converters, and simd128 paths, where the library has them, use it.  No x86
// intrinsics are emulated: the code takes its portable path wherever it has
// no vector form for the target.
const wasmFlags = '-msimd128';
if (!existsSync(join(wasmDir, 'CMakeCache.txt'))) {
  run(emcmake, [
    'cmake', '-S', root, '-B', wasmDir, ...common, '-Wno-dev',
    `-DTKV_HOST_GENTABLES=${gentables}`,
    `-DCMAKE_C_FLAGS=${wasmFlags}`, `-DCMAKE_CXX_FLAGS=${wasmFlags}`,
  ]);
}
run('cmake', ['--build', wasmDir, '--target', 'tkv_static', '-j', jobs]);

mkdirSync(join(jsDir, 'dist'), { recursive: true });
const wasmOut = join(jsDir, 'dist', 'tkv.wasm');
run(emxx, [
  '-O3', '-std=c++20', '-Wall', '-Wextra', ...wasmFlags.split(' '),
  `-I${join(root, 'include')}`,
  join(jsDir, 'wasm', 'tkv_js.cpp'),
  join(wasmDir, 'lib', 'libtkv.a'),
  '-o', wasmOut,
  '-sSTANDALONE_WASM', '--no-entry',
  '-sALLOW_MEMORY_GROWTH=1', '-sMAXIMUM_MEMORY=4GB',
  '-sEXPORTED_FUNCTIONS=_malloc,_free',
  `--js-library=${join(jsDir, 'wasm', 'imports.js')}`,
]);

const esbuild = await import('esbuild');
await esbuild.build({
  entryPoints: [join(jsDir, 'web', 'src', 'main.js')],
  outfile: join(jsDir, 'web', 'tkv-page.js'),
  bundle: true,
  format: 'iife',
  target: 'es2020',
  loader: { '.wasm': 'base64' },
  legalComments: 'none',
  logLevel: 'warning',
});

for (const f of [wasmOut, join(jsDir, 'web', 'tkv-page.js')]) {
  console.log(`${f}: ${statSync(f).size} bytes`);
}
