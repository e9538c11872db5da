// Functions that JavaScript gives the module (src/wasm.js), declared for the
// Emscripten linker so that any other undefined symbol still fails the build.
mergeInto(LibraryManager.library, {
  tkvjs_file_open: function () {},
});
