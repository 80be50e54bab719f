// The page's side of the web build, run before the game's module starts: the address's
// parameters become the executable's flags, the stored settings' folder is mounted on the
// browser's persistent storage (IndexedDB) and read back before main() runs, the console
// gets the game's lines at their own level, and the first tap starts the sound.
/* global Module, FS, IDBFS, addRunDependency, removeRunDependency */

// ?level=N&autoplay&bot=...&seed=N&trace=console ... -> the same flags as on the command line.
// A parameter the game does not know is passed on as a flag of that name, so the game's own
// option parser refuses it with its usual message instead of it being quietly dropped.
Module.pbArgumentsFromQuery = function (query) {
  const args = [];
  const params = new URLSearchParams(query);
  // (forEach rather than a destructuring loop: Emscripten 3.1.6's minifier mangles those.)
  params.forEach((value, key) => {
    switch (key) {
      case 'autoplay':
      case 'headless':
      case 'help':
        if (value !== '' && value !== '1' && value !== 'true') args.push('--' + key + '=' + value);
        else args.push('--' + key);
        break;
      case 'screenshot':
        // Written into the page's memory, where a test reads it back (Module.FS.readFile).
        args.push('--screenshot', '/tmp/' + value.replace(/[^A-Za-z0-9_.-]/g, '_'));
        break;
      default:
        args.push('--' + key, value);
    }
  });
  return args;
};

Module.arguments = Module.pbArgumentsFromQuery(location.search);
Module.canvas = document.getElementById('canvas');
Module.pbStorageError = '';
Module.pbSyncing = false;
Module.pbSyncAgain = false;

// The game's console lines: "tag: error: ..." and "tag: warning: ..." at their level, the
// rest (trace lines, notices) as plain logs.
Module.print = (line) => console.log(line);
Module.printErr = (line) => {
  if (/^[^:]*: error: /.test(line)) console.error(line);
  else if (/^[^:]*: warning: /.test(line)) console.warn(line);
  else console.info(line);
};

// Stored settings live in /data on IndexedDB. A browser that refuses it (private windows of
// some browsers, a full quota, storage turned off) leaves the folder in memory: the game plays
// on and says once that progress is not saved.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  FS.mkdir('/data');
  let mounted = false;
  try {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('this browser offers no IndexedDB');
    FS.mount(IDBFS, {}, '/data');
    mounted = true;
  } catch (e) {
    Module.pbStorageError = String(e && e.message ? e.message : e);
  }
  if (!mounted) return;
  addRunDependency('pb-storage');
  FS.syncfs(true, (err) => {
    if (err) Module.pbStorageError = 'the browser refused to read its storage (' + String(err.message || err) + ')';
    removeRunDependency('pb-storage');
  });
});

// Called by the game after the store's commits: copies /data to IndexedDB. One copy at a
// time; a commit during a copy is copied again when it ends.
Module.pbSyncStorage = () => {
  if (Module.pbStorageError) return;
  if (Module.pbSyncing) {
    Module.pbSyncAgain = true;
    return;
  }
  Module.pbSyncing = true;
  FS.syncfs(false, (err) => {
    Module.pbSyncing = false;
    if (err) Module.pbStorageError = 'the browser refused to keep its storage (' + String(err.message || err) + ')';
    else Module.pbSynced = (Module.pbSynced || 0) + 1;
    if (Module.pbSyncAgain) {
      Module.pbSyncAgain = false;
      Module.pbSyncStorage();
    }
  });
};

// Browsers start sound only after a gesture: the first tap (or key) resumes the audio the
// game opened at start-up, and every later one does too if the browser suspended it again.
// SDL's audio hands its context here when it opens (later Emscripten runtimes have this
// function built in; this runtime does not).
// eslint-disable-next-line no-unused-vars
var autoResumeAudioContext = function (ctx) {
  Module.pbAudioContext = ctx;
};
(() => {
  const resume = () => {
    const ctx = Module.pbAudioContext || (Module.SDL2 && Module.SDL2.audioContext);
    if (ctx && ctx.state !== 'running' && ctx.resume) ctx.resume().catch(() => {});
  };
  ['pointerup', 'touchend', 'keydown'].forEach((type) =>
    window.addEventListener(type, resume, { capture: true, passive: true }));
})();

// The game's first drawn frame, for the page's own loading text and for tests.
Module.pbFirstFrame = () => {
  Module.pbFirstFrameAt = performance.now();
  const loading = document.getElementById('loading');
  if (loading) loading.remove();
};
