'use strict';
// Writes the line that tarnquist.exe prints, computed through the npm package, to a file, twice:
// from computerId and from computerIdAsync. A file, because under Wine node's standard output
// to a pipe may fail. Usage: node print_id.js MODE FILE
const fs = require('node:fs');
const tarnquist = require('tarnquist');

function line(compute) {
  return compute().then((id) => `ComputerID: ${id}\n`, (error) => {
    if (!(error instanceof tarnquist.TarnquistError) || error.status !== tarnquist.Status.E_UNAVAILABLE) {
      throw error;
    }
    return 'ComputerID: Cannot get ComputerID\n';
  });
}

const [mode, file] = process.argv.slice(2);
(async () => {
  const lines = [await line(async () => tarnquist.computerId(mode)), await line(() => tarnquist.computerIdAsync(mode))];
  fs.writeFileSync(file, lines.join(''));
})();
