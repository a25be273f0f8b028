// The service worker: keeps this build of the site for offline use. The
// cache is named after the build, so a new build fills a cache of its own
// and takes over only when no page of the old one is open (or the page
// asks it to, and reloads): a page never mixes files of two builds.
const CACHE = 'quintaro-@VERSION@';
const SHELL = [
@SHELL_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SHELL.map((url) => new Request(url, { cache: 'no-cache' })))),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith('quintaro-') && name !== CACHE) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

// From the cache first; what is not there, from the network. The lists
// enter the cache as the page reads them (see the message below).
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then(async (cache) => {
      const kept = await cache.match(event.request, { ignoreSearch: true });
      if (kept) return kept;
      const response = await fetch(event.request);
      if (response.ok && url.pathname.includes('/lists/')) await cache.put(event.request, response.clone());
      return response;
    }),
  );
});

self.addEventListener('message', (event) => {
  if (event.data === 'update') {
    self.skipWaiting();
  } else if (event.data?.keep) {
    const urls = event.data.keep.filter((url) => new URL(url).origin === self.location.origin);
    event.waitUntil(
      caches.open(CACHE).then(async (cache) => {
        for (const url of urls) if (!(await cache.match(url))) await cache.add(url);
      }),
    );
  }
});
