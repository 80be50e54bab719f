// A long session in the page: the bot plays level after level in headless Chromium for
// PB_SOAK_MINUTES (30) minutes while the game's frame cost and the memory are read each
// minute. Prints each minute's figures, then the growth from minute 2 to the last:
//   web_session_heap_growth_pct   the JS heap plus the WebAssembly memory
//   web_session_frame_growth_pct  the game's own work per frame
//   node soak.mjs --site build-web/site
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const opts = { site: 'build-web/site' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const minutes = Number(process.env.PB_SOAK_MINUTES || 30);
const port = await new Promise((ok) => { const s = http.createServer(); s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => ok(p)); }); });
const webScript = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'scripts', 'web');
const server = spawn(webScript, ['--serve'], { env: { ...process.env, PB_WEB_BUILD_DIR: path.dirname(path.resolve(opts.site)), PB_WEB_PORT: String(port) }, stdio: 'ignore' });
// The server goes with this run, however it ends.
process.on('exit', () => server.kill());
process.on('uncaughtException', (e) => { console.error(e); process.exit(1); });
await new Promise((r) => setTimeout(r, 1500));
const executablePath = process.env.PB_CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
const browser = await chromium.launch({ executablePath, headless: true, chromiumSandbox: process.getuid?.() !== 0,
  args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking'] });
const context = await browser.newContext({ viewport: { width: 360, height: 640 } });
const page = await context.newPage();
let levels = 0;
page.on('console', (m) => { if (m.text().includes('"event":"level_won"')) levels++; });
const cdp = await context.newCDPSession(page);
await cdp.send('Performance.enable');
await page.goto(`http://127.0.0.1:${port}/?autoplay&seed=3&bot=bonus=0.5,video=0.5,miss=0.1&trace=console`);
for (let i = 0; i < 1200 && !(await page.evaluate(() => typeof Module !== 'undefined' && Module.pbFirstFrameAt)); i++) await page.waitForTimeout(100);
const samples = [];
for (let minute = 1; minute <= minutes; minute++) {
  await page.waitForTimeout(60000);
  await cdp.send('HeapProfiler.collectGarbage').catch(() => {});
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const game = JSON.parse(await page.evaluate(() => UTF8ToString(Module._pb_web_session())));
  const heap = metrics.JSHeapUsedSize + game.wasmBytes;
  samples.push({ minute, heap, frameMs: game.frameMs });
  console.log(`minute ${minute}: heap ${(heap / 1e6).toFixed(2)} MB (JS ${(metrics.JSHeapUsedSize / 1e6).toFixed(2)}, ` +
    `WebAssembly ${(game.wasmBytes / 1e6).toFixed(1)}), frame ${game.frameMs.toFixed(3)} ms, ${levels} levels won`);
}
await browser.close();
server.kill();
const from = samples[Math.min(1, samples.length - 1)], to = samples[samples.length - 1];
const growth = (a, b) => ((b - a) / a * 100).toFixed(1);
console.log(`web_session_heap_growth_pct: ${growth(from.heap, to.heap)} %`);
console.log(`web_session_frame_growth_pct: ${growth(from.frameMs, to.frameMs)} %`);
console.log(`web_session_levels_won: ${levels}`);
