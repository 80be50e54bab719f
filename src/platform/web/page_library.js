// Functions the web build's C++ calls in the page (linked with --js-library).
/* global mergeInto, LibraryManager */
mergeInto(LibraryManager.library, {
  // Called once at start-up. It brings in dynCall, which SDL's audio callback uses and this
  // Emscripten runtime leaves out unless something asks for it.
  pb_web_runtime_ready__deps: ['$dynCall'],
  pb_web_runtime_ready: function () {
    Module.pbRuntimeReady = true;
  },
});
