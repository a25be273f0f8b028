// The service worker: keeps this build of the site for offline use. Its
// caches are named by its scope, so two builds on one origin (/a/, /b/)
// keep theirs apart, and by the build, so a new build fills a cache of
// its own and takes over only when no page of the old one is open (or the
// page asks it to, and reloads): a page never mixes files of two builds.
// Each file is fetched against the hash the build gave it: a file of
// another deploy fails the install, which the browser tries again later.
import { BUILD, hex } from './build.js';

const PREFIX = `quintaro ${self.registration.scope} `;
const CACHE = PREFIX + BUILD.version;
const href = (url) => new URL(url, self.location.href).href;
const LISTS = new Set(BUILD.lists.map((list) => href(list.url)));
// The files named by their content that a page reads as it runs: the
// lists and the modules (a page fetches only the module its engine runs),
// kept as the page reads them; and the lists' notice, kept once its link
// is followed.
const READ = [...LISTS, href(BUILD.modules.simd.url), href(BUILD.modules.portable.url)];
const NAMED = new Set(BUILD.notice ? [...READ, href(BUILD.notice)] : READ);

const fetchChecked = async ({ url, integrity }) => {
  const response = await fetch(new Request(url, { integrity, cache: 'no-cache' }));
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response;
};

self.addEventListener('install', (event) => {
  // Where the browser can take them from this build's cache itself
  // (Chromium's static routes), the script, the style, the icon, the
  // manifest and the files named by their content go without waking this
  // worker; one not in the cache comes from the network. The page itself
  // comes through the fetch handler below, whatever its query. Without
  // routes, or where a route can't be made, the fetch handler answers
  // them all the same.
  if (event.addRoutes && typeof URLPattern === 'function') {
    try {
      // (Not the notice: the fetch handler keeps it, once it is read.)
      const own = [...BUILD.files.map((file) => file.url).filter((url) => url !== './'), ...READ];
      const route = (url) => ({ condition: { urlPattern: new URLPattern(href(url)) }, source: { cacheName: CACHE } });
      event.addRoutes(own.map(route)).catch(() => {});
    } catch {
      // no routes: the fetch handler answers
    }
  }
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      try {
        await Promise.all(BUILD.files.map(async (file) => cache.put(file.url, await fetchChecked(file))));
      } catch (error) {
        await caches.delete(CACHE); // nothing of a failed install is kept
        throw error;
      }
      // The files named by their content that an older build of this
      // scope kept already.
      for (const name of await caches.keys()) {
        if (!name.startsWith(PREFIX) || name === CACHE) continue;
        const old = await caches.open(name);
        for (const url of NAMED) {
          const kept = await old.match(url);
          if (kept) await cache.put(url, kept);
        }
      }
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

// From the cache first; what is not there, from the network, and a file
// of this build named by its content kept as it arrives. The cache is
// opened once for every request this worker answers while it runs.
let opened = null;
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await (opened ??= caches.open(CACHE));
      // The page, for any navigation but one to a file named by content
      // (the notice a link of the page opens), whatever its query: the
      // page's entry, './', is looked up as it is, since no entry kept has
      // a query (ignoreSearch would have the cache compare every entry).
      const page = !NAMED.has(url.href) && (request.mode === 'navigate' || url.pathname.endsWith('/index.html'));
      const kept = await cache.match(page ? './' : request);
      if (kept) return kept;
      const response = await fetch(request);
      if (response.ok && NAMED.has(url.href)) await cache.put(url.href, response.clone());
      return response;
    })(),
  );
});

// The module the page runs and every list of the site, kept in the
// background once a page asks; the page is told when all are here. The
// page gives each one's integrity (this script knows them by name only),
// and each must be the one its name was made of: a page of another build
// keeps nothing here.
async function keep(given) {
  const cache = await caches.open(CACHE);
  const asked = new Map(given.map((file) => [href(file.url), file.integrity]));
  const modules = Object.values(BUILD.modules).filter((m) => asked.has(href(m.url)));
  if (modules.length === 0) throw new Error('not a module of this build');
  for (const { url, hash } of [...modules, ...BUILD.lists]) {
    const integrity = asked.get(href(url));
    if (typeof integrity !== 'string' || hex(integrity) !== hash) throw new Error(`${url}: not this build's`);
    if (!(await cache.match(url))) await cache.put(url, await fetchChecked({ url, integrity }));
  }
}

self.addEventListener('message', (event) => {
  if (event.data === 'update') {
    self.skipWaiting();
  } else if (Array.isArray(event.data?.keep)) {
    event.waitUntil(
      keep(event.data.keep).then(
        () => event.source?.postMessage({ kept: 'all' }),
        () => event.source?.postMessage({ kept: 'failed' }),
      ),
    );
  }
});
