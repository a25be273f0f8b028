// The page's one script, which is also its worker's: a worker made from
// it finds no document, and serves the page's calls (worker.js).
import { startPage } from './main.js';
import { serveWorker } from './worker.js';

if (typeof document === 'undefined') serveWorker();
else startPage();
