// The page's service worker: everything the game needs is kept in one cache per build, so a
// second visit plays with the network off. A new build (a new cache name, written in by
// scripts/web --build) fills its own cache from the network and then drops every older one,
// so the page never runs a mix of two builds. The loader puts the big files it fetched itself
// into this build's cache; what is missing here is fetched at install.
const CACHE = '/*PB_CACHE_NAME*/';
const FILES = ['index.html', 'index.js', 'index.wasm', 'index.data', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const file of FILES) {
      if (!(await cache.match(file))) await cache.add(new Request(file, { cache: 'reload' }));
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== CACHE && name.startsWith('pebbleshot-')) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page under any address parameters (?level=3&autoplay) is index.html.
    const key = request.mode === 'navigate' ? 'index.html' : request;
    const hit = await cache.match(key, { ignoreSearch: true });
    return hit || fetch(request);
  })());
});
