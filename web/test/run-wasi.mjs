// Runs a WASI command module as a console program: node --no-warnings
// run-wasi.mjs MODULE [ARG...]. Standard input, output and error are this
// process's, the current directory is the module's preopened "." (and the
// temporary folder its /tmp, for the unit tests' folders), and the module's
// exit status is this process's.
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { WASI } from 'node:wasi';

const wasi = new WASI({
  version: 'preview1',
  args: ['quintaro', ...process.argv.slice(3)],
  // quintaro-find's one variable, where it is set; nothing else.
  env: process.env.QUINTARO_LISTS ? { QUINTARO_LISTS: process.env.QUINTARO_LISTS } : {},
  preopens: { '.': '.', '/tmp': tmpdir() },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(process.argv[2]));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
