// The web build in a real headless Chromium, driven through its DevTools protocol by
// playwright-core: the page is served on 127.0.0.1 and played as a player would, with taps,
// touches and the bot, reading the trace the page writes to its console.
//
//   node web_test.mjs --site build-web/site --native build/pebbleshot --work DIR
//
// Prints one line per check ("ok", or "FAIL" with why) and the figures as
// `<figure>: <value> <unit>` lines; exits 1 when a check failed.
import { chromium } from 'playwright-core';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const opts = { site: 'build-web/site', native: 'build/pebbleshot', work: 'build-web/test', assets: 'assets' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
fs.mkdirSync(opts.work, { recursive: true });

// ---- the site served by scripts/web --serve, as a player's browser gets it ----
const webScript = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'scripts', 'web');
const freePort = () => new Promise((ok) => {
  const s = http.createServer();
  s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => ok(p)); });
});
// Serves the site of a build folder (its site/) on the port, once it answers.
async function serveSite(buildDir, port) {
  const child = spawn(webScript, ['--serve'], { env: { ...process.env, PB_WEB_BUILD_DIR: buildDir, PB_WEB_PORT: String(port) },
    stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 200; i++) {
    const up = await new Promise((ok) => http.get(`http://127.0.0.1:${port}/sw.js`, (r) => { r.resume(); ok(r.statusCode === 200); })
      .on('error', () => ok(false)));
    if (up) return child;
    await new Promise((r) => setTimeout(r, 50));
  }
  child.kill();
  throw new Error(`scripts/web --serve did not answer on port ${port}`);
}
const stopSite = (child) => new Promise((ok) => { child.once('exit', ok); child.kill(); });
const sitePort = await freePort();
let server = await serveSite(path.dirname(path.resolve(opts.site)), sitePort);
const base = `http://127.0.0.1:${sitePort}/`;

// ---- the browser: Debian's chromium (or PB_CHROMIUM), software WebGL 2 ----
function findChromium() {
  if (process.env.PB_CHROMIUM) return process.env.PB_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (scripts/setup --web installs it; PB_CHROMIUM names another)');
}
const isRoot = process.getuid?.() === 0;
const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  // Chromium refuses to start as root inside its sandbox; everyone else keeps it.
  chromiumSandbox: !isRoot,
  args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic', '--autoplay-policy=user-gesture-required'],
});

const failures = [];
const figures = [];
const consoleErrors = [];
const consoleWarnings = [];  // every warning the page's own code or the browser gives about it
const deviceLines = [];      // a desktop device's message has no place in the page
function check(name, ok, why) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : ': ' + why}`);
  if (!ok) failures.push(name);
}

// A page of the game with its console collected: trace events (JSON lines) and everything else.
async function openGame(context, query, { expectErrors = false } = {}) {
  const page = await context.newPage();
  const game = { page, events: [], lines: [], errors: [] };
  page.on('console', (m) => {
    const text = m.text();
    game.lines.push(text);
    if (m.type() === 'warning' && !expectErrors) consoleWarnings.push(`${query}: ${text}`);
    if (/rumble|no vibration|haptic device/i.test(text)) deviceLines.push(`${query}: ${text}`);
    if (m.type() === 'error') {
      game.errors.push(text);
      if (!expectErrors) consoleErrors.push(`${query}: ${text}`);
    }
    if (text.startsWith('{')) {
      try { game.events.push(JSON.parse(text)); } catch { /* not a trace line */ }
    }
  });
  page.on('pageerror', (e) => {
    game.errors.push(String(e));
    if (!expectErrors) consoleErrors.push(`${query}: page error ${e}`);
  });
  await page.goto(query.startsWith('http') ? query : base + query);
  return game;
}
async function waitFor(game, what, seconds, fn) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const found = await fn();
    if (found) return found;
    if (Date.now() > until) throw new Error(`no ${what} within ${seconds} s`);
    await game.page.waitForTimeout(50);
  }
}
const event = (game, name, pred = () => true) => game.events.find((e) => e.event === name && pred(e));
const firstFrame = (game) => game.page.evaluate(() => Module.pbFirstFrameAt);
const exitStatus = (game) => game.page.evaluate(() => (typeof Module === 'undefined' ? undefined : Module.pbExitStatus));

async function run(name, fn) {
  const t0 = Date.now();
  try {
    await fn();
  } catch (e) {
    check(name, false, e.message.split('\n')[0]);
  }
  console.log(`     (${name}: ${((Date.now() - t0) / 1000).toFixed(1)} s)`);
}

// Compares two PNGs in a page: the share of pixels whose colour differs by more than 48 (of
// 255) in any channel, and the mean difference over all channels.
async function comparePictures(context, a, b) {
  const page = await context.newPage();
  const result = await page.evaluate(async ([a, b]) => {
    const load = (src) => new Promise((ok, bad) => { const i = new Image(); i.onload = () => ok(i); i.onerror = bad; i.src = src; });
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    if (ia.width !== ib.width || ia.height !== ib.height) return { sizes: `${ia.width}x${ia.height} vs ${ib.width}x${ib.height}` };
    const pixels = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height).data;
    };
    const pa = pixels(ia), pb = pixels(ib);
    let far = 0, sum = 0;
    for (let i = 0; i < pa.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; k++) { const d = Math.abs(pa[i + k] - pb[i + k]); sum += d; worst = Math.max(worst, d); }
      if (worst > 48) far++;
    }
    return { far: far / (pa.length / 4), mean: sum / (pa.length / 4 * 3), width: ia.width, height: ia.height };
  }, [a, b]);
  await page.close();
  return result;
}
const dataUrl = (bytes) => 'data:image/png;base64,' + Buffer.from(bytes).toString('base64');

const desktop = await browser.newContext({ viewport: { width: 540, height: 960 }, deviceScaleFactor: 1, hasTouch: true });

// ---- the first frame, against the native window's frame of the same level and moment ----
await run('first frame matches the native frame', async () => {
  const at = '1.5';
  const native = path.join(opts.work, 'native-level01.png');
  fs.rmSync(native, { force: true });
  const nativeData = fs.mkdtempSync(path.join(opts.work, 'native-data-'));
  const r = spawnSync(opts.native, ['--level', '1', '--seed', '1', '--assets', opts.assets, '--data-dir', nativeData,
    '--screenshot', native, '--at', at], { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy', PB_GL: 'es' }, encoding: 'utf8', timeout: 60000 });
  if (r.status !== 0 || !fs.existsSync(native)) throw new Error(`the native screenshot failed: ${r.stderr}`);
  const game = await openGame(desktop, `?level=1&seed=1&screenshot=level01.png&at=${at}`);
  await waitFor(game, 'screenshot', 60, async () => (await exitStatus(game)) !== undefined);
  const status = await exitStatus(game);
  if (status !== 0) throw new Error(`the page's run ended with status ${status}`);
  const shot = await game.page.evaluate(() => Array.from(Module.FS.readFile('/tmp/level01.png')));
  fs.writeFileSync(path.join(opts.work, 'web-level01.png'), Buffer.from(shot));
  await game.page.close();
  const d = await comparePictures(desktop, dataUrl(fs.readFileSync(native)), dataUrl(shot));
  if (d.sizes) throw new Error(`the pictures differ in size: ${d.sizes}`);
  // Tolerance: at most 2 % of the pixels differ by more than 48 levels in a channel, and the
  // mean difference stays under 3 levels (software WebGL and Mesa round differently; the
  // birds' idle motion moves a few pixels between runs).
  check('first frame matches the native frame', d.far <= 0.02 && d.mean <= 3,
    `${(d.far * 100).toFixed(2)} % of pixels far off, mean difference ${d.mean.toFixed(2)}`);
  console.log(`     (${(d.far * 100).toFixed(2)} % of pixels beyond 48 levels, mean difference ${d.mean.toFixed(2)})`);
});

// ---- navigation to the first drawn frame, cold: a fresh browser context ----
await run('first frame drawn', async () => {
  const cold = await browser.newContext({ viewport: { width: 540, height: 960 } });
  const game = await openGame(cold, '?level=1');
  const t = await waitFor(game, 'first frame', 60, () => firstFrame(game));
  check('first frame drawn', t > 0, 'never');
  figures.push(['web_first_frame_ms', Math.round(t), 'ms']);
  await cold.close();
});

// ---- a touch tap on a bird's head fires a stone that hits it ----
await run('a tap on a bird\'s head hits it', async () => {
  const game = await openGame(desktop, '?level=1&seed=1&trace=console');
  await waitFor(game, 'level start', 60, () => event(game, 'level_start'));
  const box = await game.page.locator('#canvas').boundingBox();
  // Sound waits for the player's touch (the browser's autoplay rule): no audio device is
  // opened before it, then the worklet plays what the game mixes.
  const audioState = () => game.page.evaluate(() => (Module.pbAudioContext ? Module.pbAudioContext.state : 'none'));
  const soundBefore = await audioState();
  const until = Date.now() + 60000;
  let hit = null;
  let shots = 0;
  const ask = async (fn) => JSON.parse(await game.page.evaluate((fn) => UTF8ToString(Module[fn]()), fn));
  while (!hit && Date.now() < until) {
    // What covers the game first (the review card, an ad) is closed, as a player would.
    const card = await ask('_pb_web_service_card');
    if (card.x !== undefined || card.wait) {
      if (card.x !== undefined) await game.page.touchscreen.tap(box.x + card.x, box.y + card.y);
      await game.page.waitForTimeout(400);
      continue;
    }
    const head = await ask('_pb_web_bird_head');
    if (head.x !== undefined) {
      // The level as a player sees it, birds in sight (docs/web-level01.png).
      if (!shots) await game.page.screenshot({ path: path.join(opts.work, 'web-level01-play.png') });
      // A bird's head hit (traced under the name its level gives the bird) after this tap.
      const headHits = () => game.events.filter((e) => e.event === 'hit' && e.kind === 'bird' && e.part === 'head');
      const before = game.events.filter((e) => e.event === 'shot').length;
      const hitsBefore = headHits().length;
      await game.page.touchscreen.tap(box.x + head.x, box.y + head.y);
      await game.page.waitForTimeout(900);
      const fired = game.events.filter((e) => e.event === 'shot').length > before;
      if (fired) shots++;
      if (fired) hit = headHits()[hitsBefore];
    } else {
      // Nothing in sight yet: the first tap starts the walk.
      if (!event(game, 'first_tap')) await game.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height * 0.6);
      await game.page.waitForTimeout(300);
    }
  }
  check('a tap on a bird\'s head hits it', hit && shots > 0, `shots fired ${shots}, no head hit in the trace`);
  const soundAfter = await audioState();
  const mixed = await game.page.evaluate(() => Module.pbAudioRunning && Module.pbAudioSent > 0);
  check('sound starts with the first tap, through the worklet', soundBefore === 'none' && soundAfter === 'running' && mixed,
    `the audio was ${soundBefore} before the taps and ${soundAfter} after; samples sent: ${mixed}`);
  await game.page.close();
});

// ---- a hidden page pauses the game and saves; the privacy page opens in a new tab ----
await run('page lifecycle', async () => {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 }, hasTouch: true });
  // The privacy address is answered here: the machine has no network.
  await context.route('https://www.example.com/**', (r) => r.fulfill({ contentType: 'text/html', body: '<p>privacy</p>' }));
  const game = await openGame(context, '?level=1&seed=1&trace=console');
  await waitFor(game, 'level start', 60, () => event(game, 'level_start'));
  await game.page.waitForTimeout(500);
  const setHidden = (hidden) => game.page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  // A mouse click is a tap too, where the pointer is.
  await game.page.mouse.click(200.5, 700.5);
  const click = await waitFor(game, 'pointer event of a click', 10, () => event(game, 'pointer', (e) => e.phase === 'down'));
  check('a mouse click is a tap where the pointer is', Math.abs(click.screenX - 200.5) <= 1 && Math.abs(click.screenY - (960 - 700.5)) <= 1,
    `the game got ${click.screenX},${click.screenY}`);
  const synced = await game.page.evaluate(() => Module.pbSynced || 0);
  await setHidden(true);
  const paused = await waitFor(game, 'pause', 5, () => event(game, 'pause'));
  await waitFor(game, 'storage copy on hide', 10, () => game.page.evaluate((n) => (Module.pbSynced || 0) > n, synced));
  await setHidden(false);
  const resumed = await waitFor(game, 'resume', 5, () => event(game, 'resume'));
  check('hidden page: the game pauses, saves and resumes when shown', paused && resumed && resumed.t >= paused.t, 'no pause/resume');
  // The window (or a portal's frame) losing focus pauses and mutes too; focus back, it goes on.
  const state = () => game.page.evaluate(() => Module.pbAudioContext && Module.pbAudioContext.state);
  const pauses = () => game.events.filter((e) => e.event === 'pause').length;
  const before = pauses();
  await game.page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await waitFor(game, 'pause on blur', 5, () => pauses() > before);
  const muted = await waitFor(game, 'muted sound', 5, async () => (await state()) === 'suspended' && 'suspended');
  await game.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitFor(game, 'resume on focus', 5, () => game.events.filter((e) => e.event === 'resume').length >= 2);
  const unmuted = await waitFor(game, 'sound again', 5, async () => (await state()) === 'running' && 'running');
  check('unfocused window: the game pauses and mutes, and goes on with focus', muted && unmuted, `${muted}, ${unmuted}`);

  const button = async (op) => JSON.parse(await game.page.evaluate((op) => Module.ccall('pb_web_button', 'string', ['string'], [op]), op));
  const card = JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_service_card())));
  if (card.x !== undefined) await game.page.touchscreen.tap(card.x, card.y);
  await game.page.waitForTimeout(500);
  const settings = await button('On_ToggleSettings');
  if (settings.x === undefined) throw new Error('no settings button in sight');
  await game.page.touchscreen.tap(settings.x, settings.y);
  const privacy = await waitFor(game, 'privacy button', 10, async () => { const b = await button('On_ShowPrivacyPolicy'); return b.x !== undefined && b; });
  const [tab] = await Promise.all([context.waitForEvent('page', { timeout: 10000 }), game.page.touchscreen.tap(privacy.x, privacy.y)]);
  await tab.waitForLoadState();
  const opener = await tab.evaluate(() => window.opener);
  check('the privacy page opens in a new tab, without a way back into the game',
    tab.url() === 'https://www.example.com/pebbleshot/privacy' && opener === null && event(game, 'open_url'),
    `opened ${tab.url()}, opener ${opener}`);
  await context.close();
});

// ---- the bot wins Level01, and the progress survives a reload and a closed tab ----
await run('the bot wins Level01', async () => {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
  const game = await openGame(context, '?autoplay&seed=1&bot=bonus=0,video=0,miss=0&trace=console');
  const won = await waitFor(game, 'win of Level01', 240, () => event(game, 'level_won'));
  const first = event(game, 'level_start');
  check('the bot wins Level01', first && first.scene === 'Level01' && won, `played ${first && first.scene}`);
  // The next level starts after the stored advance; wait for it to reach IndexedDB.
  const next = await waitFor(game, 'next level', 120, () => game.events.filter((e) => e.event === 'level_start')[1]);
  await game.page.waitForTimeout(500);
  await waitFor(game, 'storage copy', 20, () => game.page.evaluate(() => !Module.pbSyncing && Module.pbSynced > 0));
  await game.page.reload();
  game.events.length = 0;
  const again = await waitFor(game, 'level after reload', 60, () => event(game, 'level_start'));
  check('progress survives a reload', again.scene === next.scene, `${again.scene} after the reload, ${next.scene} before`);
  await game.page.close();
  const tab = await openGame(context, '?trace=console');
  const reopened = await waitFor(tab, 'level in a new tab', 60, () => event(tab, 'level_start'));
  check('progress survives a closed tab', reopened.scene === next.scene, `${reopened.scene} in a new tab`);
  await context.close();
});

// ---- a browser that refuses storage: play goes on, told once ----
// No IndexedDB at all (storage turned off, some private windows); one whose quota is full: it
// reads, but every write is refused; and one that takes every write and then aborts the
// transaction at its commit (how a full quota is often reported). A refused write is tried
// again at the next save: once the browser takes writes again, the progress reaches it.
await run('refused storage', async () => {
  const cases = [
    ['no IndexedDB', 'offers no IndexedDB', false, () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); }],
    ['a full quota', 'refused to keep its storage', false, () => {
      const put = IDBObjectStore.prototype.put;
      window.pbRefuse = true;
      IDBObjectStore.prototype.put = function (...args) {
        if (window.pbRefuse) throw new DOMException('the quota is used up', 'QuotaExceededError');
        return put.apply(this, args);
      };
    }],
    ['a write aborted at commit', 'refused to keep its storage', true, () => {
      const put = IDBObjectStore.prototype.put;
      window.pbRefuse = true;
      IDBObjectStore.prototype.put = function (...args) {
        const request = put.apply(this, args);
        const transaction = this.transaction;
        // The write itself succeeds; the transaction then ends in an abort instead of its commit.
        if (window.pbRefuse) request.addEventListener('success', () => { try { transaction.abort(); } catch (e) { /* ended */ } });
        return request;
      };
    }],
  ];
  for (const [name, words, retried, refuse] of cases) {
    const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
    await context.addInitScript(refuse);
    const game = await openGame(context, '?autoplay&seed=1&bot=bonus=0,video=0,miss=0&trace=console', { expectErrors: true });
    await waitFor(game, 'level start', 60, () => event(game, 'level_start'));
    // Play goes on past the store's flush points (the level's start, the first shots).
    await waitFor(game, 'a shot', 60, () => event(game, 'shot'));
    await waitFor(game, 'the second shot', 60, () => game.events.filter((e) => e.event === 'shot').length >= 2);
    const told = game.errors.filter((t) => t.includes('progress is not being saved') && t.includes(words));
    check(`refused storage (${name}): play goes on, told once`, told.length === 1 && game.errors.length === 1,
      game.errors.join(' | ') || 'nothing said');
    if (retried) {
      // The browser takes writes again: the level's advance is kept, without a word more.
      await game.page.evaluate(() => { window.pbRefuse = false; });
      const next = await waitFor(game, 'the next level', 120, () => game.events.filter((e) => e.event === 'level_start')[1]);
      await waitFor(game, 'a copy that lands', 20, () => game.page.evaluate(() => !Module.pbSyncing && Module.pbSynced > 0));
      await game.page.close();
      const again = await openGame(context, '?trace=console', { expectErrors: true });
      const resumed = await waitFor(again, 'level after the reopening', 60, () => event(again, 'level_start'));
      check(`refused storage (${name}): the next save after the fault keeps the progress`,
        resumed.scene === next.scene && game.errors.length === 1, `${resumed.scene} after the reopening, ${next.scene} before`);
    }
    await context.close();
  }
});

// ---- address parameters the game refuses: said on the page and the console, nothing runs ----
await run('bad address parameters', async () => {
  const cases = [
    ['?level=abc', '--level needs a level number'],
    ['?level=0', '--level needs a level number'],
    ['?seed=-3', '--seed needs a whole number'],
    ['?bot=miss=2', '--bot takes skill=sharp|average|careless and bonus=P'],
    ['?trace=out.jsonl', 'use trace=console'],
    ['?autoplay=yes', 'unknown option --autoplay=yes'],
    ['?speed=9', 'unknown option --speed'],
    ['?data-dir=/tmp', 'the page does not take data-dir'],
    ['?headless&screenshot=a.png', '--screenshot needs the window'],
    // Past the last level: the game stops at its first load, and says why on the page too.
    ['?level=99999', 'no scene at build index 99999', 1],
  ];
  const wrong = [];
  for (const [query, words, want = 2] of cases) {
    const game = await openGame(desktop, query, { expectErrors: true });
    await waitFor(game, `the refusal of ${query}`, 30, async () => (await exitStatus(game)) !== undefined);
    const shown = await game.page.evaluate(() => document.getElementById('loading')?.textContent || '');
    const status = await exitStatus(game);
    if (status !== want || !shown.includes(words) || !game.errors.some((e) => e.includes(words)))
      wrong.push(`${query}: status ${status}, page says "${shown}"`);
    await game.page.close();
  }
  check('bad address parameters are refused with the game\'s message', wrong.length === 0, wrong.join(' | '));
});

// ---- a phone: 390 x 844 at 3 device pixels a CSS pixel, touch ----
const geometry = async (page) => JSON.parse(await page.evaluate(() => UTF8ToString(Module._pb_web_geometry())));
// What of the interface breaks the layout rules on the page's screen now: a drawn widget or
// a control off the safe area, a control with something smaller than a dialog over it, text
// under 12 CSS pixels (`cssPerPixel`: CSS pixels per drawn pixel).
async function layoutFaults(page, cssPerPixel) {
  const l = JSON.parse(await page.evaluate(() => UTF8ToString(Module._pb_web_layout())));
  const s = l.safe;
  const inside = (r) => r.x >= s.x - 1 && r.y >= s.y - 1 && r.x + r.w <= s.x + s.w + 1 && r.y + r.h <= s.y + s.h + 1;
  const out = [];
  for (const w of l.widgets) {
    if (!inside(w)) out.push(`${w.name} off the safe area`);
    if (w.text !== undefined && w.px * cssPerPixel < 11.99) out.push(`"${w.text}" at ${(w.px * cssPerPixel).toFixed(1)} px`);
  }
  for (const c of l.controls) {
    if (!inside(c)) out.push(`the control ${c.name} off the safe area`);
    if (c.cover && c.cover.w * c.cover.h < 0.9 * s.w * s.h) out.push(`the control ${c.name} under ${c.cover.name}`);
  }
  return { faults: out, layout: l };
}
await run('phone viewport', async () => {
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const game = await openGame(phone, '?level=1&seed=1&trace=console');
  await waitFor(game, 'level start', 60, () => event(game, 'level_start'));
  await game.page.waitForTimeout(1200);
  const canvas = await game.page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, pw: c.width, ph: c.height };
  });
  const g = await geometry(game.page);
  // The whole 1170 x 2532 device pixels are the game's: no bars.
  check('phone: the game fills the whole screen at the device pixel ratio',
    canvas.x === 0 && canvas.y === 0 && canvas.w === 390 && canvas.h === 844 && canvas.pw === 1170 && canvas.ph === 2532 &&
    g.viewX === 0 && g.viewY === 0 && g.viewWidth === 1170 && g.viewHeight === 2532, JSON.stringify({ canvas, g }));
  const finger = { x: 120.5, y: 530.25 };
  await game.page.touchscreen.tap(finger.x, finger.y);
  const down = await waitFor(game, 'pointer event', 10, () => event(game, 'pointer', (e) => e.phase === 'down'));
  const want = { x: finger.x * 3 - g.viewX, y: 2532 - finger.y * 3 - g.viewY };
  check('phone: a tap lands where the finger is', Math.abs(down.screenX - want.x) <= 1.5 && Math.abs(down.screenY - want.y) <= 1.5,
    `tapped ${JSON.stringify(want)}, the game got ${down.screenX},${down.screenY}`);
  // Nothing on the game selects, opens a long-press menu, zooms on a double tap or pulls to
  // refresh.
  const polite = await game.page.evaluate(() => {
    const c = getComputedStyle(document.getElementById('canvas'));
    const b = getComputedStyle(document.body);
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('canvas').dispatchEvent(menu);
    const select = new Event('selectstart', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(select);
    return { touch: c.touchAction, select: b.userSelect || b.webkitUserSelect, overscroll: b.overscrollBehaviorY,
      menu: menu.defaultPrevented, selection: select.defaultPrevented,
      zoom: document.querySelector('meta[name=viewport]').content };
  });
  check('phone: no selection, long-press menu, double-tap zoom or pull to refresh',
    polite.touch === 'none' && polite.select === 'none' && polite.overscroll === 'none' && polite.menu && polite.selection &&
    /user-scalable=no/.test(polite.zoom), JSON.stringify(polite));
  // The level under the review card, as a phone shows it (docs/web-phone.png).
  const card = JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_service_card())));
  if (card.x !== undefined) await game.page.touchscreen.tap(card.x, card.y);
  await game.page.waitForTimeout(1500);
  await game.page.screenshot({ path: path.join(opts.work, 'web-phone.png') });

  // Every portrait shape from 3:4 to 9:21 is filled, and the interface keeps to the safe area
  // (the 9:19.5 phone's notch and home bar are given to the page as its safe-area insets).
  const shapes = [['9:16', 390, 693, null], ['9:19.5', 390, 845, [47, 0, 34, 0]], ['9:21', 390, 910, null], ['3:4', 768, 1024, null]];
  const wrong = [];
  for (const [name, w, h, insets] of shapes) {
    await game.page.evaluate((insets) => {
      let style = document.getElementById('test-insets');
      if (!style) { style = document.createElement('style'); style.id = 'test-insets'; document.head.appendChild(style); }
      style.textContent = insets ? `#safe-area { padding: ${insets.map((v) => v + 'px').join(' ')} !important; }` : '';
    }, insets);
    await game.page.setViewportSize({ width: w, height: h });
    const shaped = await waitFor(game, `the ${name} view`, 10, async () => {
      const t = await geometry(game.page);
      return t.drawableWidth === w * 3 && t.drawableHeight === h * 3 && t;
    });
    await game.page.waitForTimeout(300);
    const shot = await game.page.screenshot();
    const rows = await game.page.evaluate(async (src) => {
      const img = await new Promise((ok) => { const i = new Image(); i.onload = () => ok(i); i.src = src; });
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g2 = c.getContext('2d', { willReadFrequently: true });
      g2.drawImage(img, 0, 0);
      const dark = (y) => { const d = g2.getImageData(0, y, img.width, 1).data; for (let i = 0; i < d.length; i += 4) if (d[i] > 12 || d[i + 1] > 12 || d[i + 2] > 12) return false; return true; };
      return { top: dark(0), middle: dark(Math.floor(img.height / 2)) };
    }, dataUrl(shot));
    const { faults, layout } = await layoutFaults(game.page, 1 / 3);
    const safe = layout.safe;
    const insetOk = !insets || (Math.abs(safe.y - insets[2] * 3) <= 1 && Math.abs(safe.y + safe.h - (h - insets[0]) * 3) <= 1);
    if (shaped.viewWidth !== w * 3 || shaped.viewHeight !== h * 3 || rows.top || rows.middle || faults.length || !insetOk)
      wrong.push(`${name}: view ${shaped.viewWidth}x${shaped.viewHeight}, dark top row ${rows.top}, safe ${JSON.stringify(safe)}; ${faults.slice(0, 4).join(', ')}`);
  }
  check('phone shapes 9:16, 9:19.5, 9:21 and 3:4: no bars, the interface inside the safe area, text of 12 px or more',
    wrong.length === 0, wrong.join(' | '));

  // Turned sideways: the game pauses under a "turn your phone upright" screen; upright again,
  // the screen goes and the game goes on.
  await game.page.setViewportSize({ width: 844, height: 390 });
  const turned = await waitFor(game, 'the turned view', 10, async () => { const t = await geometry(game.page); return t.drawableWidth === 2532 && t; });
  const pausedTurned = await waitFor(game, 'pause when turned', 5, () => event(game, 'pause'));
  const asked = await game.page.evaluate(() => { const e = document.getElementById('turn'); return getComputedStyle(e).display !== 'none' && e.textContent; });
  check('phone turned sideways: paused under a screen asking for the phone upright',
    pausedTurned && /upright/.test(asked || '') && turned.viewHeight === 1170 && turned.viewWidth < 1170,
    JSON.stringify({ turned, asked }));
  await game.page.setViewportSize({ width: 390, height: 844 });
  await waitFor(game, 'resume when upright', 10, () => event(game, 'resume'));
  const gone = await game.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display === 'none');
  check('phone upright again: the game goes on', gone, 'the turn screen stays');
  await phone.close();
});

// ---- a desktop window turned landscape: letterboxed, the text as large as at 540 x 960 ----
await run('landscape desktop', async () => {
  const wide = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const game = await openGame(wide, '?level=1&seed=1&trace=console');
  await waitFor(game, 'level start', 60, () => event(game, 'level_start'));
  await game.page.waitForTimeout(800);
  const g = await geometry(game.page);
  const { layout } = await layoutFaults(game.page, 1);
  const smallest = Math.min(...layout.widgets.filter((w) => w.text !== undefined).map((w) => w.px));
  const turnShown = await game.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
  // 540 x 960 draws the interface at half its size: text of 34 units at 17 px.
  check('landscape desktop: letterboxed, not paused, text no smaller than at 540 x 960',
    g.viewHeight === 1080 && g.viewWidth === 810 && g.viewX === 555 && !turnShown && !event(game, 'pause') && smallest >= 34 * 0.5,
    JSON.stringify({ g, smallest, turnShown }));
  await wide.close();
});

// ---- the first visit over a 10 Mbit/s link: the loading bar, the bytes on the wire ----
await run('throttled first visit', async () => {
  const cold = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await cold.newPage();
  const cdp = await cold.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
  let wire = 0;
  const encodings = {};
  cdp.on('Network.loadingFinished', (e) => { wire += e.encodedDataLength; });
  cdp.on('Network.responseReceived', (e) => {
    const name = new URL(e.response.url).pathname.replace(/^\//, '') || 'index.html';
    const h = Object.fromEntries(Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    encodings[name] = h['content-encoding'] || 'none';
  });
  await page.goto(base + '?level=1');
  const seen = new Set();
  let first = 0;
  for (let i = 0; i < 600 && !first; i++) {
    const p = await page.evaluate(() => (typeof Module === 'undefined' ? null : { share: Module.pbProgress, first: Module.pbFirstFrameAt,
      bar: document.getElementById('loading-fill')?.style.width, text: document.getElementById('loading-text')?.textContent }));
    if (p && p.share > 0 && p.share < 0.9 && p.bar && /\d+ %/.test(p.text)) seen.add(Math.round(p.share * 100));
    if (p && p.first) first = p.first;
    else await page.waitForTimeout(25);
  }
  check('throttled first visit: the loading bar climbs with the bytes', seen.size >= 3, `bar values seen: ${[...seen].join(', ')}`);
  const compressed = ['index.js', 'index.wasm', 'index.data'].every((f) => ['br', 'gzip'].includes(encodings[f]));
  check('scripts/web sends the precompressed files', compressed, JSON.stringify(encodings));
  check('the first visit downloads at most 2.5 MB', wire > 0 && wire <= 2.5e6, `${(wire / 1e6).toFixed(2)} MB`);
  figures.push(['web_wire_mb', (wire / 1e6).toFixed(2), 'MB']);
  figures.push(['web_first_frame_10mbit_ms', Math.round(first), 'ms']);
  await cold.close();
});

// ---- installable, and playable offline after one visit ----
await run('offline', async () => {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
  const game = await openGame(context, '?level=1');
  await waitFor(game, 'first frame', 60, () => firstFrame(game));
  const manifest = await game.page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = await (await fetch(link.href)).json();
    const icons = await Promise.all(m.icons.map(async (i) => (await fetch(i.src)).headers.get('Content-Type')));
    return { m, icons };
  });
  check('the manifest names the game, its icons, portrait and standalone',
    manifest.m.name === 'Pebbleshot' && manifest.m.display === 'standalone' && manifest.m.orientation === 'portrait' &&
    manifest.m.theme_color && manifest.m.icons.length >= 2 && manifest.icons.every((t) => t === 'image/png'), JSON.stringify(manifest));
  // Everything cached by the first visit: the page, its script, WebAssembly and data.
  const cached = await waitFor(game, 'the cache of the first visit', 60, () => game.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const keys = (await (await caches.open(Module.pbCacheName)).keys()).map((r) => new URL(r.url).pathname.slice(1));
    return ['index.html', 'index.js', 'index.wasm', 'index.data'].every((f) => keys.includes(f)) && keys;
  }));
  await game.page.close();
  // The network off: the page draws from the cache, and the bot wins Level01 there (headless,
  // on the virtual clock, to keep the test short).
  await context.setOffline(true);
  const drawn = await openGame(context, '?level=1');
  const offFrame = await waitFor(drawn, 'a frame offline', 60, () => firstFrame(drawn));
  await drawn.page.close();
  const off = await openGame(context, '?headless&autoplay&levels=1&seed=1&bot=bonus=0,video=0,miss=0&trace=console');
  await waitFor(off, 'the end of the offline run', 120, async () => (await exitStatus(off)) !== undefined);
  const won = event(off, 'level_won');
  const first = event(off, 'level_start');
  check('offline after one visit: the page draws and the bot wins Level01', cached && offFrame && won && first && first.scene === 'Level01',
    `frame ${offFrame}, ${first && first.scene}, won ${!!won}`);
  await off.page.close();
  await context.setOffline(false);

  // A new build with a changed file, on the same address: the next online visit brings it in
  // and the old build's cache goes.
  const rebuilt = path.join(path.resolve(opts.work), 'rebuilt');
  fs.rmSync(rebuilt, { recursive: true, force: true });
  fs.cpSync(path.resolve(opts.site), path.join(rebuilt, 'site'), { recursive: true });
  const oldName = await (async () => { const h = fs.readFileSync(path.join(opts.site, 'index.html'), 'utf8'); return h.match(/pbCacheName = "([^"]+)"/)[1]; })();
  const newName = oldName + 'b';
  for (const f of ['index.html', 'sw.js']) {
    const file = path.join(rebuilt, 'site', f);
    let text = fs.readFileSync(file, 'utf8').split(oldName).join(newName);
    if (f === 'index.html') text = text.replace('<head>', '<head>\n<meta name="pb-build" content="rebuilt">');
    fs.writeFileSync(file, text);
    fs.writeFileSync(file + '.gz', zlib.gzipSync(text));
    fs.rmSync(file + '.br', { force: true });
  }
  await stopSite(server);
  server = await serveSite(rebuilt, sitePort);
  const visit = await openGame(context, '?level=1');
  await waitFor(visit, 'first frame', 60, () => firstFrame(visit));
  const cacheNames = await waitFor(visit, 'the new build\'s cache alone', 60, () => visit.page.evaluate(async (newName) => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === newName && names;
  }, newName));
  await visit.page.close();
  const next = await openGame(context, '?level=1');
  await waitFor(next, 'first frame', 60, () => firstFrame(next));
  const build = await next.page.evaluate(() => [document.querySelector('meta[name=pb-build]')?.content, Module.pbCacheName]);
  check('a rebuilt site replaces the cached one on the next online visit', cacheNames && build[0] === 'rebuilt' && build[1] === newName,
    JSON.stringify({ cacheNames, build }));
  await context.close();
  await stopSite(server);
  server = await serveSite(path.dirname(path.resolve(opts.site)), sitePort);
});

// ---- inside a portal's frame, on another port: taps, sound, storage, the bot's win ----
await run('embedded', async () => {
  const outerServer = http.createServer((req, res) => {
    const src = new URL(req.url, 'http://x').searchParams.get('src') || '';
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><body style="margin:0;background:#333"><h1 style="color:#fff;font:16px sans-serif">A portal</h1>
<iframe id="game" src="${src.replace(/"/g, '')}" allow="autoplay; fullscreen" style="position:absolute;left:20px;top:40px;width:390px;height:700px;border:0"></iframe></body>`);
  });
  await new Promise((r) => outerServer.listen(0, '127.0.0.1', r));
  const outer = `http://127.0.0.1:${outerServer.address().port}/?src=`;
  const context = await browser.newContext({ viewport: { width: 430, height: 760 }, hasTouch: true });
  // The frame's console reaches its page's: the trace is read there.
  const game = await openGame(context, outer + encodeURIComponent(base + '?level=1&seed=1&trace=console'));
  const frame = () => game.page.frames().find((f) => f.url().startsWith(base));
  await waitFor(game, 'level start in the frame', 60, () => event(game, 'level_start'));
  await game.page.touchscreen.tap(20 + 195, 40 + 350);
  const pointer = await waitFor(game, 'a tap in the frame', 10, () => event(game, 'pointer', (e) => e.phase === 'down'));
  const sound = await waitFor(game, 'sound in the frame', 10, () => frame().evaluate(() => Module.pbAudioContext && Module.pbAudioContext.state === 'running' && Module.pbAudioSent > 0));
  // The bot wins Level01 in the same frame (headless, on the virtual clock), and its advance is
  // stored where the frame's next visit finds it.
  game.events.length = 0;
  await game.page.goto(outer + encodeURIComponent(base + '?headless&autoplay&levels=1&seed=1&bot=bonus=0,video=0,miss=0&trace=console'));
  await waitFor(game, 'the end of the run in the frame', 120, async () => {
    const f = frame();
    return f && (await f.evaluate(() => typeof Module !== 'undefined' && Module.pbExitStatus !== undefined && !Module.pbSyncing));
  });
  const won = event(game, 'level_won');
  game.events.length = 0;
  await game.page.goto(outer + encodeURIComponent(base + '?trace=console'));
  const again = await waitFor(game, 'the level after a reload of the portal', 60, () => event(game, 'level_start'));
  const next = { scene: 'Level02' };
  check('in a portal\'s frame: taps, sound, the bot\'s win and stored progress', pointer && sound && won && again.scene === next.scene,
    `tap ${!!pointer}, sound ${sound}, won ${!!won}, ${again.scene} after the reload (${next.scene} before)`);
  await context.close();
  outerServer.close();
});

// ---- tabs closed at random moments: the stored level is the old one or the new one ----
// The bot plays headless (virtual time: a level in about a second) and the tab is closed at a
// random moment; the next tab starts from what was stored. It never starts behind the level
// the last tab started on, and a half-written advance would be repaired with a warning (the
// console's warnings fail the run). Five players at once, each with their own storage, ten
// closes each.
await run('closes at random moments', async () => {
  const player = async (n) => {
    const context = await browser.newContext({ viewport: { width: 360, height: 640 } });
    let seed = 7 + n;
    const random = () => { seed = (seed * 16807) % 2147483647; return seed / 2147483647; };
    const wrong = [];
    const levels = [];
    for (let i = 0; i <= 10; i++) {
      const tab = await openGame(context, '?headless&autoplay&bot=bonus=0,video=0,miss=0&seconds=600&trace=console');
      const start = await waitFor(tab, 'level start', 60, () => event(tab, 'level_start'));
      if (levels.length && start.level < levels[levels.length - 1])
        wrong.push(`player ${n}, close ${i}: started on ${start.level} after a tab that started on ${levels[levels.length - 1]}`);
      levels.push(start.level);
      if (i < 10) await tab.page.waitForTimeout(Math.floor(random() * 1500));
      await tab.page.close();
    }
    await context.close();
    return { wrong, levels };
  };
  const players = await Promise.all([0, 1, 2, 3, 4].map(player));
  const wrong = players.flatMap((p) => p.wrong);
  // The closes fell across levels won and stored: the players got on.
  const advanced = players.every((p) => p.levels[p.levels.length - 1] > p.levels[0]);
  check('50 tabs closed at random moments keep the old level or the new one', wrong.length === 0 && advanced,
    wrong.slice(0, 4).join(' | ') || players.map((p) => p.levels.join(',')).join(' | '));
});

// ---- the page's frame cost against the native headless build, same level and seed ----
// The bot plays Level01 again and again for 300 s of game time (about ten plays), in the page
// and natively. The page's first play is shown too: the browser compiles WebAssembly quickly
// first and optimises what runs often later, so the first seconds cost more.
await run('frame cost', async () => {
  const bot = 'bonus=0,video=0,miss=0';
  const pageRun = async (seconds) => {
    const game = await openGame(desktop, `?headless&autoplay&bot=${bot}&level=1&seed=1&seconds=${seconds}`);
    await waitFor(game, 'headless run', 240, async () => (await exitStatus(game)) !== undefined);
    const line = game.lines.find((l) => l.startsWith('web: '));
    const m = line && line.match(/^web: (\d+) frames in ([\d.]+) ms/);
    if (!m) throw new Error(`no frame timing from the page: ${game.lines.slice(-3).join(' | ')}`);
    await game.page.close();
    return Number(m[2]) / Number(m[1]);
  };
  // Native: the same run minus a 2 s one, so start-up cancels out; the best of three.
  const nativeRun = (secs) => {
    const data = fs.mkdtempSync(path.join(opts.work, 'native-data-'));
    const t0 = process.hrtime.bigint();
    const out = execFileSync(opts.native, ['--headless', '--autoplay', '--bot', bot, '--level', '1', '--seed', '1', '--seconds', String(secs),
      '--assets', opts.assets, '--data-dir', data], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    fs.rmSync(data, { recursive: true, force: true });
    return { ms, frames: Number(out.match(/ran (\d+) frames/)[1]) };
  };
  const nativeMs = (seconds) => {
    let best = Infinity;
    for (let i = 0; i < 3; i++) {
      const a = nativeRun(2), b = nativeRun(2 + seconds);
      best = Math.min(best, (b.ms - a.ms) / (b.frames - a.frames));
    }
    return best;
  };
  const long = [await pageRun(300), nativeMs(300)];
  // One play alone is too short to time natively against start-up; the page's own cost then:
  const one = await pageRun(30);
  console.log(`     (300 s: page ${long[0].toFixed(4)} ms a frame, native ${long[1].toFixed(4)}; ` +
    `the page's first 30 s alone: ${one.toFixed(4)} ms a frame)`);
  figures.push(['web_frame_ratio', (long[0] / long[1]).toFixed(2), 'x']);
});

check('no error in the console', consoleErrors.length === 0, consoleErrors.slice(0, 5).join(' | '));
check('no warning in the console', consoleWarnings.length === 0, consoleWarnings.slice(0, 5).join(' | '));
check('no desktop device message in the page', deviceLines.length === 0, deviceLines.slice(0, 3).join(' | '));

// ---- what a player downloads, compressed as a web server sends it ----
let bytes = 0;
for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data'])
  bytes += zlib.gzipSync(fs.readFileSync(path.join(opts.site, f)), { level: 9 }).length;
figures.unshift(['web_download_mb', (bytes / 1e6).toFixed(2), 'MB']);

await browser.close();
await stopSite(server);
for (const [name, value, unit] of figures) console.log(`${name}: ${value} ${unit}`);
if (failures.length) {
  console.log(`web tests: ${failures.length} failed (${failures.join(', ')})`);
  process.exit(1);
}
console.log('web tests: all passed');
