// The browser engines the page is tested in, each behind the same few
// calls, driven as each can be with Debian's own builds and no download:
//   chromium  Debian's chromium, by playwright-core
//   firefox   Debian's firefox-esr, by puppeteer-core over WebDriver BiDi
//   webkit    WebKitGTK's MiniBrowser, by selenium-webdriver through
//             WebKitWebDriver, under xvfb-run (it has no headless mode)
//   wpe       WPE's cog, headless, by selenium-webdriver through WPEWebDriver:
//             an older engine without WebAssembly SIMD
// launch(name) gives { name, open(url, options), close() }; a page gives
// eval(fn, arg) (fn run in the page, awaited, its result as JSON), script
// (a script's source run in the page, past its policy), type,
// click, press, files, viewport, screenshot, reload, goto, errors() and
// close(). options: { width, height, dark, init }, init a script's source
// run before the page's own (not in WebKit or WPE).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { chromium } from 'playwright-core';

const which = (name) => {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
  } catch {
    return null;
  }
};

const PATHS = {
  chromium: () => process.env.QUINTARO_CHROMIUM || which('chromium'),
  firefox: () => (existsSync('/usr/lib/firefox-esr/firefox-esr') ? '/usr/lib/firefox-esr/firefox-esr' : null),
  webkit: () =>
    which('WebKitWebDriver') && which('xvfb-run') && existsSync(MINIBROWSER) ? which('WebKitWebDriver') : null,
  wpe: () => (which('WPEWebDriver') && which('cog') ? which('WPEWebDriver') : null),
};
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// The engines this machine has, of those named in QUINTARO_ENGINES (all
// by default).
export function enginesHere() {
  const wanted = (process.env.QUINTARO_ENGINES || 'chromium firefox webkit wpe').split(/[ ,]+/).filter(Boolean);
  return wanted.filter((name) => PATHS[name]?.());
}

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

const asScript = (fn, arg) => `return (${fn})(${JSON.stringify(arg ?? null)});`;

export async function launch(name) {
  if (name === 'chromium') return launchChromium();
  if (name === 'firefox') return launchFirefox();
  return launchWebDriver(name);
}

async function launchChromium() {
  const browser = await chromium.launch({
    executablePath: PATHS.chromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    name: 'chromium',
    async open(url, { width = 1000, height = 700, dark = false, init } = {}) {
      const context = await browser.newContext({
        viewport: { width, height },
        colorScheme: dark ? 'dark' : 'light',
      });
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      if (init) await context.addInitScript(init);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
      await page.goto(url);
      return {
        raw: page,
        eval: (fn, arg) => page.evaluate(fn, arg),
        script: (source) => page.evaluate(source),
        type: async (selector, text) => page.locator(selector).pressSequentially(text),
        click: (selector) => page.click(selector),
        press: (key) => page.keyboard.press(key),
        files: (selector, paths) => page.setInputFiles(selector, paths),
        screenshot: (path) => page.screenshot({ path }),
        reload: () => page.reload(),
        goto: (to) => page.goto(to),
        errors: () => errors,
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function launchFirefox() {
  const puppeteer = (await import('puppeteer-core')).default;
  // The scheme is a preference of the browser: one browser for each.
  const browsers = new Map();
  const browserFor = (dark) => {
    if (!browsers.has(dark)) {
      browsers.set(
        dark,
        puppeteer.launch({
          browser: 'firefox',
          executablePath: PATHS.firefox(),
          headless: true,
          extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1 },
        }),
      );
    }
    return browsers.get(dark);
  };
  return {
    name: 'firefox',
    async open(url, { width = 1000, height = 700, dark = false, init } = {}) {
      const context = await (await browserFor(dark)).createBrowserContext();
      const page = await context.newPage();
      if (init) await page.evaluateOnNewDocument(init);
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
      await page.setViewport({ width, height });
      await page.goto(url);
      return {
        raw: page,
        eval: (fn, arg) => page.evaluate(fn, arg),
        script: (source) => page.evaluate(source),
        type: (selector, text) => page.type(selector, text),
        click: (selector) => page.click(selector),
        press: (key) => page.keyboard.press(key),
        files: async (selector, paths) => (await page.$(selector)).uploadFile(...paths),
        screenshot: (path) => page.screenshot({ path }),
        reload: () => page.reload(),
        goto: (to) => page.goto(to),
        errors: () => errors,
        close: () => context.close(),
      };
    },
    async close() {
      for (const browser of browsers.values()) await (await browser).close();
    },
  };
}

// WebKitGTK and WPE through their WebDriver, one session a page. The
// driver runs in a process group of its own, ended whole at the close, so
// that no browser outlives a run that fails.
async function launchWebDriver(name) {
  const { Builder, By, Key } = await import('selenium-webdriver');
  const drivers = [];
  // WPE's headless cog shows the page in a view of 800 × 600 that no
  // driver call resizes; a narrower window is had by zooming the page in,
  // which gives it fewer CSS pixels (and a shorter view) to lay out in.
  // The zoom is cut to four decimals, down, so that the page is given no
  // less than its width rounded.
  const COG_WIDTH = 800;
  const zoomFor = (width) => Math.floor((COG_WIDTH / width) * 1e4) / 1e4;
  const start = async (dark, width) => {
    const port = await freePort();
    const env = { ...process.env, ...(dark ? { GTK_THEME: 'Adwaita:dark' } : {}) };
    const command = name === 'webkit' ? ['xvfb-run', '-a', PATHS.webkit(), `--port=${port}`] : [PATHS.wpe(), `--port=${port}`];
    const child = spawn(command[0], command.slice(1), { detached: true, stdio: 'ignore', env });
    const capabilities =
      name === 'webkit'
        ? { browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } }
        : {
            browserName: 'cog',
            'wpe:browserOptions': {
              binary: 'cog',
              args: ['--automation', '--platform=headless', ...(width < COG_WIDTH ? [`--scale=${zoomFor(width)}`] : [])],
            },
          };
    for (let i = 0; ; ++i) {
      try {
        // A session that a browser never answers fails, rather than hangs.
        const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
        let timer;
        const driver = await Promise.race([
          session,
          new Promise((resolve, reject) => {
            timer = setTimeout(() => reject(new Error(`${name}: no session`)), 30_000);
          }),
        ]).finally(() => clearTimeout(timer));
        await driver.manage().setTimeouts({ script: 60_000, pageLoad: 60_000 });
        drivers.push(child);
        return { driver, child };
      } catch (error) {
        if (i === 50) {
          end(child);
          throw error;
        }
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  };
  const end = (child) => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // ended already
    }
    child.unref();
  };
  // A browser with the page at url loaded. WPE's cog (2.38) now and then
  // never loads the first page of a session: the server is asked for the
  // document and for nothing after it, no script of the page runs, nor
  // any of the driver's. Such a browser is ended and another started, once;
  // a page that loads but fails is the page's fault, and is not tried again.
  const startAt = async (url, dark, width, height) => {
    for (let attempt = 1; ; ++attempt) {
      const { driver, child } = await start(dark, width);
      // The window's size less what the browser takes around the page,
      // where the browser has windows to size (not WPE's headless cog), as
      // near as it lets them come (MiniBrowser's are at least 447 px wide).
      if (name === 'webkit') {
        await driver.manage().window().setRect({ width, height });
        const inner = await driver.executeScript('return [innerWidth, innerHeight]');
        await driver.manage().window().setRect({ width: 2 * width - inner[0], height: 2 * height - inner[1] });
      }
      try {
        await driver.get(url);
        return { driver, child };
      } catch (error) {
        if (name !== 'wpe' || attempt === 2 || error.name !== 'TimeoutError') throw error;
        await driver.manage().setTimeouts({ script: 5_000 });
        const stuck = await driver.executeScript('return document.readyState').then(
          () => false,
          (e) => e.name === 'ScriptTimeoutError' || e.name === 'TimeoutError',
        );
        if (!stuck) throw error;
        await driver.quit().catch(() => {});
        end(child);
      }
    }
  };
  const KEYS = { Enter: Key.ENTER, Tab: Key.TAB, Backspace: Key.BACK_SPACE, Space: ' ' };
  return {
    name,
    async open(url, { width = 1000, height = 700, dark = false, init } = {}) {
      if (init) throw new Error(`${name} runs no script before the page's`);
      const { driver, child } = await startAt(url, dark, width, height);
      return {
        raw: driver,
        eval: (fn, arg) => driver.executeScript(asScript(fn, arg)),
        script: (source) => driver.executeScript(source),
        type: async (selector, text) => (await driver.findElement(By.css(selector))).sendKeys(text),
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        press: async (key) => driver.actions().sendKeys(KEYS[key] ?? key).perform(),
        // Files replace those chosen before, as a person's choice does.
        files: async (selector, paths) => {
          const input = await driver.findElement(By.css(selector));
          await driver.executeScript('arguments[0].value = "";', input);
          await input.sendKeys(paths.join('\n'));
        },
        screenshot: async (path) => (await import('node:fs/promises')).writeFile(path, await driver.takeScreenshot(), 'base64'),
        reload: () => driver.navigate().refresh(),
        goto: (to) => driver.get(to),
        errors: () => [],
        close: async () => {
          await driver.quit().catch(() => {});
          end(child);
        },
      };
    },
    async close() {
      for (const child of drivers) end(child);
    },
  };
}
