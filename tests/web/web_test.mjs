// The web build in a real headless Chromium, driven through its DevTools protocol by
// playwright-core: the page is served on 127.0.0.1 and played as a player would, with taps,
// touches and the bot, reading the trace the page writes to its console.
//
//   node web_test.mjs --site build-web/site --native build/pebbleshot --work DIR
//
// Prints one line per check ("ok", or "FAIL" with why) and the figures as
// `<figure>: <value> <unit>` lines; exits 1 when a check failed.
import { chromium } from 'playwright-core';
import { spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const opts = { site: 'build-web/site', native: 'build/pebbleshot', work: 'build-web/test', assets: 'assets' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
fs.mkdirSync(opts.work, { recursive: true });

// ---- the static server, as any web server would send the folder ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(opts.site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(path.resolve(opts.site)) && !path.resolve(file).startsWith(path.resolve(opts.site))) {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(file, (err, body) => {
    if (err) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(body);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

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
  await page.goto(base + query);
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
  try {
    await fn();
  } catch (e) {
    check(name, false, e.message.split('\n')[0]);
  }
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
  // Sound waits for the player's touch (the browser's autoplay rule), then plays. Headless
  // Chromium does not hold sound back on its own, so the test suspends it as a browser does.
  const audioState = () => game.page.evaluate(() => (Module.pbAudioContext ? Module.pbAudioContext.state : 'none'));
  await game.page.evaluate(() => Module.pbAudioContext && Module.pbAudioContext.suspend());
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
  check('sound starts with the first tap', soundBefore === 'suspended' && soundAfter === 'running',
    `the audio was ${soundBefore} before the taps and ${soundAfter} after`);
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
// No IndexedDB at all (storage turned off, some private windows), and one whose quota is
// full: it reads, but every write is refused.
await run('refused storage', async () => {
  const cases = [
    ['no IndexedDB', 'offers no IndexedDB', () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); }],
    ['a full quota', 'refused to keep its storage', () => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('the quota is used up', 'QuotaExceededError'); };
    }],
  ];
  for (const [name, words, refuse] of cases) {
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
  ];
  const wrong = [];
  for (const [query, words] of cases) {
    const game = await openGame(desktop, query, { expectErrors: true });
    await waitFor(game, `the refusal of ${query}`, 30, async () => (await exitStatus(game)) !== undefined);
    const shown = await game.page.evaluate(() => document.getElementById('loading')?.textContent || '');
    const status = await exitStatus(game);
    if (status !== 2 || !shown.includes(words) || !game.errors.some((e) => e.includes(words)))
      wrong.push(`${query}: status ${status}, page says "${shown}"`);
    await game.page.close();
  }
  check('bad address parameters are refused with the game\'s message', wrong.length === 0, wrong.join(' | '));
});

// ---- a phone: 390 x 844 at 3 device pixels a CSS pixel, touch ----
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
  const g = JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_geometry())));
  // Portrait 1080 x 1920 fitted into 1170 x 2532 device pixels: full width, bars above and below.
  const viewH = Math.round(1170 * 1920 / 1080);
  check('phone: the canvas fills the screen at the device pixel ratio',
    canvas.x === 0 && canvas.y === 0 && canvas.w === 390 && canvas.h === 844 && canvas.pw === 1170 && canvas.ph === 2532 &&
    g.viewWidth === 1170 && Math.abs(g.viewHeight - viewH) <= 1 && Math.abs(g.viewY - (2532 - viewH) / 2) <= 1,
    JSON.stringify({ canvas, g }));
  const finger = { x: 120.5, y: 530.25 };
  await game.page.touchscreen.tap(finger.x, finger.y);
  const down = await waitFor(game, 'pointer event', 10, () => event(game, 'pointer', (e) => e.phase === 'down'));
  const want = { x: finger.x * 3 - g.viewX, y: 2532 - finger.y * 3 - g.viewY };
  check('phone: a tap lands where the finger is', Math.abs(down.screenX - want.x) <= 1.5 && Math.abs(down.screenY - want.y) <= 1.5,
    `tapped ${JSON.stringify(want)}, the game got ${down.screenX},${down.screenY}`);
  // Turned sideways: the portrait view stands in the middle with bars left and right.
  await game.page.setViewportSize({ width: 844, height: 390 });
  const turned = await waitFor(game, 'the turned view', 10, async () => {
    const t = JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_geometry())));
    return t.drawableWidth === 2532 && t;
  });
  const turnedW = Math.round(1170 * 1080 / 1920);
  check('phone turned sideways: the portrait view is letterboxed at the sides',
    turned.drawableHeight === 1170 && turned.viewHeight === 1170 && Math.abs(turned.viewWidth - turnedW) <= 1 &&
    Math.abs(turned.viewX - (2532 - turnedW) / 2) <= 1, JSON.stringify(turned));
  await game.page.setViewportSize({ width: 390, height: 844 });
  await waitFor(game, 'the upright view', 10, async () =>
    JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_geometry()))).drawableWidth === 1170);
  // The level under the review card, as a phone shows it (docs/web-phone.png).
  const card = JSON.parse(await game.page.evaluate(() => UTF8ToString(Module._pb_web_service_card())));
  if (card.x !== undefined) await game.page.touchscreen.tap(card.x, card.y);
  await game.page.waitForTimeout(1500);
  await game.page.screenshot({ path: path.join(opts.work, 'web-phone.png') });
  await phone.close();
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

// ---- what a player downloads, compressed as a web server sends it ----
let bytes = 0;
for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data'])
  bytes += zlib.gzipSync(fs.readFileSync(path.join(opts.site, f)), { level: 9 }).length;
figures.unshift(['web_download_mb', (bytes / 1e6).toFixed(2), 'MB']);

await browser.close();
server.close();
for (const [name, value, unit] of figures) console.log(`${name}: ${value} ${unit}`);
if (failures.length) {
  console.log(`web tests: ${failures.length} failed (${failures.join(', ')})`);
  process.exit(1);
}
console.log('web tests: all passed');
