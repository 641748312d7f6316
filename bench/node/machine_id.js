// What a Node program does to get a machine identifier with node-machine-id: the package runs
// a shell command and hashes what it prints.
const { machineIdSync } = require('node-machine-id');

process.stdout.write(`${machineIdSync()}\n`);
