import { serve } from './browser.mjs';
import { launch } from './engines.mjs';
const server = await serve('/work/h28/build/web/site');
for (const name of ['wpe', 'webkit']) {
const engine = await launch(name);
const page = await engine.open(server.url, { width: 360, height: 740 });
await new Promise((r) => setTimeout(r, 1000));
await page.type('#pattern', '????????????????????');
await new Promise((r) => setTimeout(r, 2500));
console.log(name, await page.eval(() => [document.getElementById('pattern').value, document.getElementById('status').textContent, document.getElementById('status').dataset.done, document.documentElement.scrollWidth, innerWidth, document.body.scrollWidth, [...document.querySelectorAll('*')].filter(e => e.getBoundingClientRect().right > innerWidth).map(e => e.tagName + '.' + e.className + '#' + e.id + ' ' + e.getBoundingClientRect().right).slice(0, 8)]));
await page.close(); await engine.close();
}
await server.close();
