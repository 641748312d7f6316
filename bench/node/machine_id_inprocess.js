// node-machine-id's machineIdSync() called inside one node process: the in-process cost a Node
// program pays per call. Prints the median of CALLS calls in microseconds.
const { machineIdSync } = require('node-machine-id');

const calls = Number(process.argv[2] || 50);
const times = [];
for (let i = 0; i < calls; i += 1) {
  const start = process.hrtime.bigint();
  machineIdSync();
  times.push(Number(process.hrtime.bigint() - start) / 1000);
}
times.sort((a, b) => a - b);
process.stdout.write(`${times[Math.floor(calls / 2)].toFixed(1)}\n`);
