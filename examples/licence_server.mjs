// SPDX-License-Identifier: MIT
// A licence server's use of receipts through the npm package, client and server in one program
// (docs/receipt.md walks through it): activation stores this machine's receipt in a file, a later
// check compares the receipt of that day with it under a policy and, when it refuses, tells the
// customer what changed.
//
//   node licence_server.mjs activate FILE    make this machine's receipt, check it, store it in FILE
//   node licence_server.mjs check FILE       compare today's receipt with FILE; exit 0 when accepted
//
// A real server keeps the receipts in its database and gets them over the network; the calls are
// the same.
import fs from 'node:fs';
import { receipt, match, MatchError, TarnquistError } from 'tarnquist';

// ---- On the customer's machine ------------------------------------------------------------------

// The vendor's key: 32 random bytes of its own, the same in every copy of its program.
const VENDOR_KEY = Buffer.from('3b910e5cd27748a106fe2d836ac419b052e87f239d04bb61c738f58e1a6da940', 'hex');

// This machine's receipt. Without a network adapter it still names the disk and the processor, so
// a policy that counts components can hold the licence; its first part never matches.
function makeReceipt() {
  return receipt(VENDOR_KEY);
}

// ---- On the server ------------------------------------------------------------------------------

function dbStoreReceipt(licence, text) {
  fs.writeFileSync(licence, `${text}\n`);
}

// The stored receipt, or null when this licence was never activated.
function dbLoadReceipt(licence) {
  try {
    return fs.readFileSync(licence, 'ascii').split('\n')[0];
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

// Activation: the receipt sent is checked alone (compared with itself) and stored.
function activate(licence, text) {
  match(text, text, { rule: 'exact' });
  dbStoreReceipt(licence, text);
}

// A refusal in words the customer can act on: the server knows components by kind and count.
function explainRefusal(result) {
  const reasons = [];
  if (result.disk === 'replaced' || result.disk === 'removed') {
    reasons.push('its system disk is another one');
  }
  if (result.adaptersKept === 0 && result.adaptersRemoved > 0) {
    reasons.push(`none of its ${result.adaptersRemoved} network adapters is left`);
  }
  if (result.processor === 'replaced') {
    reasons.push('its processor is another one');
  }
  return `This computer differs from the one activated:${reasons.map((reason) => ` ${reason};`).join('')} run ` +
    'tarnquist-explain --against with the receipt we stored to see which parts, or ask us to move the licence.';
}

// A later check: disk 0 and at least one of the adapters must be the activated machine's. An
// accepted machine's receipt replaces the stored one, so that the licence follows slow change.
function check(licence, today) {
  const stored = dbLoadReceipt(licence);
  if (stored === null) {
    return { accepted: false, why: 'this licence was never activated' };
  }
  let result;
  try {
    result = match(stored, today, { rule: 'diskAndAdapters', least: 1 });
  } catch (error) {
    if (!(error instanceof MatchError)) throw error;
    if (error.faulty === 'keys') {
      return { accepted: false, why: 'this copy of the program uses another key' };
    }
    return { accepted: false, why: `${error.faulty === 'old' ? 'the stored' : "today's"} receipt is not usable: ${error.message}` };
  }
  if (result.accepted) {
    dbStoreReceipt(licence, today);
    return { accepted: true, why: '' };
  }
  return { accepted: false, why: explainRefusal(result) };
}

const [command, licence] = process.argv.slice(2);
if (process.argv.length !== 4 || !['activate', 'check'].includes(command)) {
  console.error('Usage: node licence_server.mjs activate|check FILE');
  process.exit(2);
}
let today;
try {
  today = makeReceipt();
} catch (error) {
  if (!(error instanceof TarnquistError)) throw error;
  console.error(`no receipt: ${error.message}`);
  process.exit(1);
}
if (command === 'activate') {
  activate(licence, today);
} else {
  const { accepted, why } = check(licence, today);
  console.log(accepted ? 'accepted' : `refused: ${why}`);
  process.exitCode = accepted ? 0 : 1;
}
