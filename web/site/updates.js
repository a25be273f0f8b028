// The service worker, from the page's side: it is registered once the page
// is ready, asked to keep the module the page runs and every list of the
// site for offline use, and a
// new build it has installed is offered as a reload. URLs given to the
// browser as scripts pass the page's one Trusted Types policy, which lets
// through only this build's own scripts.
import { BUILD } from './build.js';

const $ = (id) => document.getElementById(id);

const SCRIPTS = new Set(['sw.js', 'app.js']);
const policy = globalThis.trustedTypes?.createPolicy('quintaro', {
  createScriptURL: (url) => {
    if (!SCRIPTS.has(url)) throw new TypeError(`not a script of this site: ${url}`);
    return url;
  },
});
export const scriptURL = (url) => (policy ? policy.createScriptURL(url) : url);

// module is { url, integrity } of the module the page runs.
export function startOffline(module, onKept) {
  if (!('serviceWorker' in navigator)) return;
  // A new build waits once installed; the browser may have found and
  // installed it before the registration below resolves, or do so later.
  // It is new only beside another that controls the page: on a first
  // visit WebKit may tell the page that the first worker controls it
  // before telling it that this worker was installed, and that worker is
  // no update to reload for.
  const offerUpdate = (fresh) => {
    if (!fresh) return;
    const offer = () => {
      const { controller } = navigator.serviceWorker;
      if (fresh.state === 'installed' && controller && controller !== fresh) $('update').hidden = false;
    };
    offer();
    fresh.addEventListener('statechange', offer);
  };
  navigator.serviceWorker.addEventListener('message', ({ data }) => {
    if (data?.kept) onKept(data.kept);
  });
  navigator.serviceWorker
    .register(scriptURL('sw.js'))
    .then((registration) => {
      offerUpdate(registration.waiting ?? registration.installing);
      registration.addEventListener('updatefound', () => offerUpdate(registration.installing));
      return navigator.serviceWorker.ready;
    })
    .then((registration) => registration.active?.postMessage({ keep: [module, ...BUILD.lists].map(({ url, integrity }) => ({ url, integrity })) }))
    .catch(() => onKept('failed'));
  let reloading = false;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (reloading || $('update').hidden) return;
    reloading = true;
    location.reload();
  });
  $('reload').addEventListener('click', async () => {
    (await navigator.serviceWorker.getRegistration())?.waiting?.postMessage('update');
  });
}
