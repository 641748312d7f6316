'use strict';
// Writes the line that tarnquist.exe prints, computed through the npm package, to a file: under
// Wine, node's standard output to a pipe may fail. Usage: node print_id.js MODE FILE
const fs = require('node:fs');
const tarnquist = require('tarnquist');

const [mode, file] = process.argv.slice(2);
let line;
try {
  line = `ComputerID: ${tarnquist.computerId(mode)}`;
} catch (error) {
  if (!(error instanceof tarnquist.TarnquistError) || error.status !== tarnquist.Status.E_UNAVAILABLE) {
    throw error;
  }
  line = 'ComputerID: Cannot get ComputerID';
}
fs.writeFileSync(file, `${line}\n`);
