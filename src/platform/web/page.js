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
Module.pbStorageError = '';  // the browser keeps nothing at all (said once)
Module.pbWriteError = '';    // the last copy to IndexedDB failed (said once; the next save tries again)
Module.pbSyncing = false;
Module.pbSyncAgain = false;

// The game's console lines: "tag: error: ..." and "tag: warning: ..." at their level, the
// rest (trace lines, notices) as plain logs.
Module.print = (line) => console.log(line);
Module.printErr = (line) => {
  if (/^[^:]*: error: /.test(line)) Module.pbLastError = line;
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

// The copy of /data to IndexedDB: every changed file in one transaction, so a tab closed
// at any moment keeps the last copy whole. A transaction the browser aborts (a full quota is
// reported so, at commit) or fails counts as a refusal: the files stay changed and the next
// save copies them again. (Emscripten's own copy waits for ever on an abort.)
Module.preRun.push(() => {
  IDBFS.reconcile = (src, dst, callback) => {
    const create = Object.keys(src.entries).filter((key) => {
      const other = dst.entries[key];
      return !other || src.entries[key].timestamp.getTime() !== other.timestamp.getTime();
    }).sort();
    const remove = Object.keys(dst.entries).filter((key) => !src.entries[key]).sort().reverse();
    if (!create.length && !remove.length) return callback(null);
    let answered = false;
    const answer = (err) => {
      if (answered) return;
      answered = true;
      callback(err);
    };
    let transaction;
    try {
      transaction = (src.type === 'remote' ? src.db : dst.db).transaction([IDBFS.DB_STORE_NAME], 'readwrite');
    } catch (e) {
      return answer(e);
    }
    const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
    const failed = (err) => {
      if (!err) return;
      try { transaction.abort(); } catch (e) { /* already ending */ }
      answer(err);
    };
    transaction.onerror = (e) => { e.preventDefault(); answer(transaction.error || e.target.error || new Error('the write failed')); };
    transaction.onabort = () => answer(transaction.error || new Error('the browser aborted the write'));
    transaction.oncomplete = () => answer(null);
    create.forEach((path) => {
      if (dst.type === 'local') {
        IDBFS.loadRemoteEntry(store, path, (err, entry) => (err ? failed(err) : IDBFS.storeLocalEntry(path, entry, failed)));
      } else {
        IDBFS.loadLocalEntry(path, (err, entry) => (err ? failed(err) : IDBFS.storeRemoteEntry(store, path, entry, failed)));
      }
    });
    remove.forEach((path) => (dst.type === 'local' ? IDBFS.removeLocalEntry(path, failed) : IDBFS.removeRemoteEntry(store, path, failed)));
  };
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
    if (err) {
      Module.pbWriteError = 'the browser refused to keep its storage (' + String((err && err.message) || err || 'no reason given') + ')';
      Module.pbWriteFailures = (Module.pbWriteFailures || 0) + 1;
    } else {
      Module.pbSynced = (Module.pbSynced || 0) + 1;
    }
    if (Module.pbSyncAgain) {
      Module.pbSyncAgain = false;
      Module.pbSyncStorage();
    }
  });
};

// ---- sound: an AudioWorklet fed by the game's mixer ----
// Browsers start sound only after a gesture, so the audio context is made at the first tap
// (or key), not before. Each frame the game mixes as many stereo frames as keep the worklet
// about 80 ms ahead of the context's clock (Module.pbAudioFramesWanted) and posts them; the
// worklet plays them in order and silence when it runs dry.
const pbWorkletSource = `
class PebbleshotOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.at = 0;
    this.port.onmessage = (e) => { this.queue.push(e.data); };
  }
  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    for (let i = 0; i < left.length; i++) {
      while (this.queue.length && this.at >= this.queue[0].length) { this.queue.shift(); this.at = 0; }
      if (!this.queue.length) { left[i] = 0; right[i] = 0; continue; }
      const block = this.queue[0];
      left[i] = block[this.at];
      right[i] = block[this.at + 1];
      this.at += 2;
    }
    return true;
  }
}
registerProcessor('pebbleshot-output', PebbleshotOutput);
`;
Module.pbAudioRunning = false;
Module.pbAudioHeld = false;  // hidden, unfocused or turned: no sound (page lifecycle below)
Module.pbStartAudio = () => {
  if (Module.pbAudioContext || typeof AudioContext === 'undefined' || !window.AudioWorkletNode) return;
  let ctx;
  try {
    ctx = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  } catch (e) {
    return;  // no sound on this machine: the game plays silent
  }
  Module.pbAudioContext = ctx;
  const url = URL.createObjectURL(new Blob([pbWorkletSource], { type: 'text/javascript' }));
  // Held or not, the context follows once each of its own changes ends (a resume still
  // under way when the page is hidden again is suspended after it).
  ctx.onstatechange = () => Module.pbSyncAudio();
  ctx.audioWorklet.addModule(url).then(() => {
    const node = new AudioWorkletNode(ctx, 'pebbleshot-output', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(ctx.destination);
    Module.pbAudioNode = node;
    Module.pbAudioSent = 0;
    Module.pbAudioRunning = true;
  }).catch(() => {});
};
Module.pbSyncAudio = () => {
  const ctx = Module.pbAudioContext;
  if (!ctx) return;
  if (Module.pbAudioHeld && ctx.state === 'running') ctx.suspend().catch(() => {});
  else if (!Module.pbAudioHeld && ctx.state === 'suspended') ctx.resume().catch(() => {});
};
Module.pbAudioFramesWanted = () => {
  const ctx = Module.pbAudioContext;
  if (!Module.pbAudioRunning || Module.pbAudioHeld || ctx.state !== 'running') return 0;
  const now = Math.floor(ctx.currentTime * ctx.sampleRate);
  // Behind the clock (a stall, a return from hiding): start again from now.
  if (Module.pbAudioSent < now) Module.pbAudioSent = now;
  const want = now + Math.floor(ctx.sampleRate * 0.08) - Module.pbAudioSent;
  return want > 0 ? Math.min(want, 8192) : 0;
};
Module.pbAudioSend = (samples) => {
  const block = new Float32Array(samples);  // a copy: the game's memory can move
  Module.pbAudioSent += block.length / 2;
  Module.pbAudioNode.port.postMessage(block, [block.buffer]);
};
(() => {
  const gesture = () => {
    Module.pbStartAudio();
    Module.pbSyncAudio();
  };
  ['pointerup', 'touchend', 'keydown'].forEach((type) =>
    window.addEventListener(type, gesture, { capture: true, passive: true }));
})();

// ---- page lifecycle: hidden, unfocused, turned sideways ----
// The game pauses and the sound stops while the tab is hidden, while the window (or the
// portal's frame) has lost focus, and while a touch screen is held sideways (the page then
// asks for the phone upright); all three clear, it goes on. Hidden or closing, the store is
// flushed and copied at once.
(() => {
  const touch = () => window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  let focused = document.hasFocus ? document.hasFocus() : true;
  let paused = false;
  const apply = () => {
    const turned = touch() && window.innerWidth > window.innerHeight;
    document.body.classList.toggle('turned', turned);
    const now = document.hidden || !focused || turned;
    Module.pbAudioHeld = now;
    Module.pbSyncAudio();
    if (now !== paused && Module._pb_web_set_paused) {
      paused = now;
      Module._pb_web_set_paused(now ? 1 : 0);
    }
  };
  const save = () => { if (Module._pb_web_save_now) Module._pb_web_save_now(); };
  document.addEventListener('visibilitychange', () => { if (document.hidden) save(); apply(); });
  window.addEventListener('pagehide', save);
  window.addEventListener('blur', () => { focused = false; apply(); });
  window.addEventListener('focus', () => { focused = true; apply(); });
  // A touch, click or key in the page is the player at it: in a portal's frame a touch does
  // not always move the focus there.
  ['pointerdown', 'touchstart', 'keydown'].forEach((type) => window.addEventListener(type, () => {
    if (!focused) { focused = true; apply(); }
  }, { capture: true, passive: true }));
  window.addEventListener('resize', apply);
  Module.pbGameStarted = apply;
  Module.pbApplyPause = apply;
})();
// No long-press menu, no selection, no double-tap zoom, no pull to refresh on the game.
['contextmenu', 'selectstart', 'dblclick', 'gesturestart'].forEach((type) =>
  document.addEventListener(type, (e) => e.preventDefault(), { capture: true }));
document.addEventListener('touchmove', (e) => { if (e.cancelable) e.preventDefault(); }, { passive: false, capture: true });

// The browser's safe-area insets in device pixels (the canvas's own): left, right, top,
// bottom. Read again after each resize or turn, not every frame.
(() => {
  let insets = null;
  const forget = () => { insets = null; };
  window.addEventListener('resize', forget);
  window.addEventListener('orientationchange', forget);
  Module.pbSafeInsets = () => {
    if (insets) return insets;
    const probe = document.getElementById('safe-area');
    if (!probe) return [0, 0, 0, 0];
    const s = getComputedStyle(probe);
    const k = window.devicePixelRatio || 1;
    insets = [s.paddingLeft, s.paddingRight, s.paddingTop, s.paddingBottom].map((v) => (parseFloat(v) || 0) * k);
    return insets;
  };
})();

Module.pbSafeInsetsInto = (address) => HEAPF32.set(Module.pbSafeInsets(), address >> 2);

// A line over the page (a refused address parameter, a failed start, a game that stopped),
// on the loading screen or, once that is gone, on a screen of its own.
Module.pbShowMessage = (text) => {
  let label = document.getElementById('loading-text');
  if (!label) {
    const screen = document.createElement('div');
    screen.id = 'loading';
    screen.className = 'screen';
    screen.setAttribute('role', 'alert');
    label = document.createElement('div');
    label.id = 'loading-text';
    screen.appendChild(label);
    document.body.appendChild(screen);
  }
  label.textContent = text;
  const bar = document.getElementById('loading-bar');
  if (bar) bar.style.visibility = 'hidden';
};

// The game's run is over: a fault's reason (its last error line) is shown on the page.
Module.pbGameStopped = (status) => {
  if (status !== 0) Module.pbShowMessage((Module.pbLastError || '').replace(/^[^:]*: error: /, '') || 'The game stopped: see the console.');
  Module.pbExitStatus = status;
};

// The game's first drawn frame, for the page's loading screen and for tests.
Module.pbFirstFrame = () => {
  Module.pbFirstFrameAt = performance.now();
  if (Module.pbShowProgress) Module.pbShowProgress(1);
  const loading = document.getElementById('loading');
  if (loading) loading.remove();
};
