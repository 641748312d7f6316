// SPDX-License-Identifier: MIT
'use strict';
// The Computer ID of this machine, computed in-process by libtarnquist, loaded through koffi.
// Everything is decided by the library; this file converts JavaScript values to its C types and
// its statuses to exceptions.

const path = require('node:path');
const fs = require('node:fs');

// The library's statuses, by the names of <tarnquist/tarnquist.h> without their prefix.
const Status = Object.freeze({
  OK: 0,
  RANDOM: 1,
  E_UNAVAILABLE: -1,
  E_BUFFER: -2,
  E_SYSTEM: -3,
  E_ARGUMENT: -4,
  E_MALFORMED: -5,
  E_CHECK: -6,
  E_RECURSIVE: -7,
});
const STATUS_NAMES = new Map(Object.entries(Status).map(([name, value]) => [value, name]));

const MODES = Object.freeze({ host: 1, adapter: 0 });
const PART_NAMES = ['none', 'adapters', 'filtered', 'host', 'random'];
const MATCH_FIRST = 1;
const MATCH_SECOND = 2;
// TARNQUIST_ID_SIZE: always enough; a library that ever needed more would answer E_BUFFER with
// the size, and is asked again.
const ID_SIZE = 50;

// The prebuilt library for this platform, inside this package, and nothing else. npm's `os` and
// `cpu` fields cannot say which pairs of them we build (win32-arm64 passes both), so a missing pair
// fails here, naming the pairs this copy has. There is no fallback to a libtarnquist found on the
// system: its version would be whatever is installed, and the identifier a licence is bound to must
// come from the library this package was tested with.
function libraryPath() {
  const platform = `${process.platform}-${process.arch}`;
  const prebuilds = path.join(__dirname, 'prebuilds');
  const file = path.join(prebuilds, platform, process.platform === 'win32' ? 'tarnquist.dll' : 'libtarnquist.so.1');
  // Inside an Electron asar archive the file can be read but never loaded: the system loader
  // needs a real file. electron-builder's asarUnpack puts it beside the archive, in the
  // .asar.unpacked folder of the same path.
  const inArchive = /\.asar(?=[\\/])/;
  if (inArchive.test(file)) {
    const unpacked = file.replace(new RegExp(inArchive.source, 'g'), '.asar.unpacked');
    if (fs.existsSync(unpacked)) {
      return unpacked;
    }
    throw new Error(`tarnquist: the library ${file} is inside an asar archive, where it cannot be ` +
      `loaded, and ${unpacked} does not exist: list node_modules/tarnquist/prebuilds and ` +
      'node_modules/@koromix in the asarUnpack setting of the app\'s build');
  }
  if (!fs.existsSync(file)) {
    const built = fs.existsSync(prebuilds) ? fs.readdirSync(prebuilds).sort() : [];
    throw new Error(`tarnquist: no library for ${platform} in this package; it supports ` +
      `${built.join(', ') || 'no platform'} (${file} does not exist)`);
  }
  return file;
}

// The library, refused unless it is the version of this package: its JavaScript is written for that
// library's interface and tested against it.
function loadLibrary(koffi, file) {
  const wanted = require('./package.json').version;
  let library;
  try {
    library = koffi.load(file);
  } catch (error) {
    throw new Error(`tarnquist: cannot load ${file}: ${error.message}`);
  }
  const found = library.func('tarnquist_version', 'const char *', [])();
  if (found !== wanted) {
    library.unload();
    throw new Error(`tarnquist: ${file} is libtarnquist ${found}, but this package is tarnquist ` +
      `${wanted} and loads only the library of its own version`);
  }
  return library;
}

const file = libraryPath();
// Required only once the library is found: on a platform without one, koffi is not the problem
// (and may have no native module there either).
const koffi = require('koffi');
const lib = loadLibrary(koffi, file);
// Anonymous types: koffi's type names are process-wide, and an application may load two copies
// of this package (two versions in its dependency tree) over one koffi.
const source = koffi.struct({
  read: 'int',
  available: 'int',
  diagnostic: 'int',
  system_error: 'unsigned long',
});
const report = koffi.struct({
  size: 'size_t',
  first_part: 'int',
  second_part: 'int',
  flags: 'unsigned int',
  adapters: source,
  filtered: source,
  host: source,
  network_error: 'unsigned long',
});
const REPORT_SIZE = koffi.sizeof(report);
const text = 'const char *';
const c = {
  computerId: lib.func('tarnquist_computer_id', 'int', [
    'int',
    koffi.out(koffi.pointer('uint8_t')),
    koffi.inout(koffi.pointer('size_t')),
    koffi.inout(koffi.pointer(report)),
  ]),
  verify: lib.func('tarnquist_verify', 'int', [text, koffi.out(koffi.pointer('unsigned int'))]),
  compare: lib.func('tarnquist_compare', 'int', [text, text, koffi.out(koffi.pointer('unsigned int'))]),
  statusText: lib.func('tarnquist_status_text', text, ['int']),
  version: lib.func('tarnquist_version', text, []),
  explain: lib.func('tarnquist_explain', 'int', [
    'unsigned int',
    koffi.out(koffi.pointer('uint8_t')),
    koffi.inout(koffi.pointer('size_t')),
  ]),
};
const EXPLAIN_FULL = 1;
const EXPLAIN_TEXT = 2;
// TARNQUIST_MAX_CHANGES
const MAX_CHANGES = 84;
const policyStruct = koffi.struct({ rule: 'int', least: 'int' });
const changeStruct = koffi.struct({ kind: 'int', change: 'int', position: 'int' });
const matchResultStruct = koffi.struct({
  size: 'size_t',
  accepted: 'int',
  parts: 'unsigned int',
  kept: 'int',
  added: 'int',
  removed: 'int',
  adapters_kept: 'int',
  adapters_added: 'int',
  adapters_removed: 'int',
  processor: 'int',
  disk: 'int',
  faulty: 'int',
  change_count: 'int',
  changes: koffi.array(changeStruct, MAX_CHANGES),
});
const MATCH_RESULT_SIZE = koffi.sizeof(matchResultStruct);
const keyed = (name) => lib.func(name, 'int', [
  'const uint8_t *',
  'size_t',
  'int',
  koffi.out(koffi.pointer('uint8_t')),
  koffi.inout(koffi.pointer('size_t')),
]);
c.receipt = keyed('tarnquist_receipt');
c.appId = keyed('tarnquist_app_id');
c.match = lib.func('tarnquist_match', 'int', [
  text,
  text,
  koffi.pointer(policyStruct),
  koffi.inout(koffi.pointer(matchResultStruct)),
]);
// TARNQUIST_RECEIPT_SIZE and TARNQUIST_APP_ID_SIZE: always enough, and asked again with the size
// named if a later library ever needs more.
const RECEIPT_SIZE = 490;
const APP_ID_SIZE = 70;
const RECEIPT_ADAPTER = 1;
// The header's numbers by name: rules, states of a component, kinds, faults.
const RULES = Object.freeze({ exact: 0, eitherPart: 1, diskAndAdapters: 2, components: 3 });
const STATES = ['kept', 'added', 'removed', 'replaced', 'absent'];
const KINDS = [undefined, 'processor', 'disk', 'adapter'];
const FAULTS = [null, 'old', 'new', 'keys'];
const INT_MIN = -(2 ** 31);
const INT_MAX = 2 ** 31 - 1;

function sourceFields(s) {
  return {
    read: s.read !== 0,
    available: s.available !== 0,
    diagnostic: s.diagnostic,
    systemError: s.system_error,
  };
}

function reportFields(r) {
  return {
    firstPart: PART_NAMES[r.first_part] ?? r.first_part,
    secondPart: PART_NAMES[r.second_part] ?? r.second_part,
    flags: r.flags,
    adapters: sourceFields(r.adapters),
    filtered: sourceFields(r.filtered),
    host: sourceFields(r.host),
    networkError: r.network_error,
  };
}

class TarnquistError extends Error {
  constructor(status, fields = null) {
    super(c.statusText(status));
    this.name = 'TarnquistError';
    this.status = status;
    // A status this version does not know still fails, under its number.
    this.code = `TARNQUIST_${STATUS_NAMES.get(status) ?? `STATUS_${status}`}`;
    this.report = fields;
  }
}

class RandomIdentifierError extends TarnquistError {
  constructor(identifier, fields) {
    super(Status.RANDOM, fields);
    this.name = 'RandomIdentifierError';
    this.identifier = identifier;
  }
}

/** appId's answer for a random first part: identifier holds the app id, which changes on every call. */
class RandomAppIdError extends TarnquistError {
  constructor(identifier) {
    super(Status.RANDOM);
    this.name = 'RandomAppIdError';
    this.identifier = identifier;
  }
}

/** match could not compare: faulty names the receipt at fault, 'old' or 'new', or 'keys' for two
 * receipts of different keys; null when neither was (a policy refused). */
class MatchError extends TarnquistError {
  constructor(status, faulty) {
    super(status);
    this.name = 'MatchError';
    this.faulty = faulty === 0 ? null : named(FAULTS, faulty);
  }
}

function modeNumber(mode) {
  if (!Object.hasOwn(MODES, mode)) {
    throw new TypeError(`mode must be 'host' or 'adapter', not ${JSON.stringify(mode)}`);
  }
  return MODES[mode];
}

// The arguments of one call to tarnquist_computer_id, which it fills in.
function computation(mode, capacity) {
  return { mode, buffer: Buffer.alloc(capacity), size: [capacity], report: { size: REPORT_SIZE } };
}

function outcome(call, status) {
  if (status === Status.E_BUFFER && call.size[0] > call.buffer.length) {
    return { retry: computation(call.mode, call.size[0]) };
  }
  const fields = reportFields(call.report);
  if (status === Status.OK || status === Status.RANDOM) {
    const identifier = call.buffer.toString('latin1', 0, call.size[0]);
    if (status === Status.RANDOM) {
      throw new RandomIdentifierError(identifier, fields);
    }
    return { identifier };
  }
  throw new TarnquistError(status, fields);
}

/** This machine's identifier in mode 'host' (the default) or 'adapter', read afresh. */
function computerId(mode = 'host') {
  let call = computation(modeNumber(mode), ID_SIZE);
  for (;;) {
    const result = outcome(call, c.computerId(call.mode, call.buffer, call.size, call.report));
    if (!result.retry) {
      return result.identifier;
    }
    call = result.retry;
  }
}

/** computerId on one of koffi's worker threads, so that the calling thread goes on meanwhile. */
function computerIdAsync(mode = 'host') {
  let call;
  try {
    call = computation(modeNumber(mode), ID_SIZE);
  } catch (error) {
    return Promise.reject(error);
  }
  return new Promise((resolve, reject) => {
    const run = () => {
      c.computerId.async(call.mode, call.buffer, call.size, call.report, (error, status) => {
        if (error) {
          reject(error);
          return;
        }
        try {
          const result = outcome(call, status);
          if (result.retry) {
            call = result.retry;
            run();
          } else {
            resolve(result.identifier);
          }
        } catch (failure) {
          reject(failure);
        }
      });
    };
    run();
  });
}

// The text as the library takes it. A NUL inside would cut it short, and the library would
// judge a different text from the caller's: such a text is no identifier.
function identifierText(text, what) {
  if (typeof text !== 'string') {
    throw new TypeError(`${what} must be a string`);
  }
  if (text.includes('\0')) {
    throw new TarnquistError(Status.E_MALFORMED);
  }
  return text;
}

/** The flags value (2, 4 or 12) of a valid identifier, bare or as the whole "ComputerID: ..." line. */
function verify(text) {
  const flags = [0];
  const status = c.verify(identifierText(text, 'text'), flags);
  if (status !== Status.OK && status !== Status.RANDOM) {
    throw new TarnquistError(status);
  }
  return flags[0];
}

/** Which parts of two valid identifiers name the same machine. */
function compare(a, b) {
  const matched = [0];
  const status = c.compare(identifierText(a, 'a'), identifierText(b, 'b'), matched);
  if (status !== Status.OK && status !== Status.RANDOM) {
    throw new TarnquistError(status);
  }
  return { first: (matched[0] & MATCH_FIRST) !== 0, second: (matched[0] & MATCH_SECOND) !== 0 };
}

/** The loaded library's version, such as "2.1.0". */
function version() {
  return c.version();
}

/**
 * The report of what the library read and decided (docs/report.md): the parsed JSON document
 * (schema "tarnquist-report/1"), or its text for a person with { text: true }. Network addresses
 * and the disk's serial number are masked unless { full: true }.
 */
function explain({ full = false, text: asText = false } = {}) {
  const flags = (full ? EXPLAIN_FULL : 0) | (asText ? EXPLAIN_TEXT : 0);
  const { status, text: report } = fetchText((buffer, size) => c.explain(flags, buffer, size), 64 * 1024);
  // A report comes with success alone.
  if (status !== Status.OK) {
    throw new TarnquistError(status);
  }
  return asText ? report : JSON.parse(report);
}

// The status and text of call(buffer, size), asked again, three times in all, while the library
// answers that the buffer is too small; the text empty unless the status is OK or RANDOM.
function fetchText(call, capacity) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const buffer = Buffer.alloc(capacity);
    const size = [capacity];
    const status = call(buffer, size);
    if (status === Status.E_BUFFER) {
      // What it is made of may have grown between two tries.
      capacity = size[0] + Math.floor(size[0] / 4);
      continue;
    }
    if (status !== Status.OK && status !== Status.RANDOM) {
      return { status, text: '' };
    }
    return { status, text: buffer.toString('latin1', 0, size[0]) };
  }
  return { status: Status.E_BUFFER, text: '' };
}

// A key is bytes, never text: a string's bytes would depend on its encoding.
function keyBytes(key) {
  if (!(key instanceof Uint8Array)) {
    throw new TypeError('key must be a Buffer or a Uint8Array');
  }
  return key;
}

/**
 * This machine's receipt under key (docs/receipt.md), of the identifier of mode 'host' (the
 * default) or 'adapter', read afresh: "tqr1." and printable ASCII, to be stored whole and compared
 * with match. Without network adapters it is a receipt all the same: it lists no adapter, and its
 * first part never matches.
 */
function receipt(key, mode = 'host') {
  const bytes = keyBytes(key);
  const flags = modeNumber(mode) === MODES.adapter ? RECEIPT_ADAPTER : 0;
  const result = fetchText((buffer, size) => c.receipt(bytes, bytes.length, flags, buffer, size), RECEIPT_SIZE);
  if (result.status !== Status.OK && result.status !== Status.RANDOM) {
    throw new TarnquistError(result.status);
  }
  return result.text;
}

/**
 * This machine's identifier for the holder of key: "tqa1-" and 64 hexadecimal digits, equal under
 * one key exactly when the Computer IDs of mode are, sharing nothing under two keys. A random first
 * part throws RandomAppIdError, whose identifier (the app id) changes on every call.
 */
function appId(key, mode = 'host') {
  const bytes = keyBytes(key);
  const number = modeNumber(mode);
  const result = fetchText((buffer, size) => c.appId(bytes, bytes.length, number, buffer, size), APP_ID_SIZE);
  if (result.status === Status.RANDOM) {
    throw new RandomAppIdError(result.text);
  }
  if (result.status !== Status.OK) {
    throw new TarnquistError(result.status);
  }
  return result.text;
}

// The name of one of the header's numbers; the number itself where this version has none (a later
// library's).
function named(names, number) {
  return names[number] ?? number;
}

function policyFields(policy) {
  if (policy === null || typeof policy !== 'object' || !Object.hasOwn(RULES, policy.rule)) {
    throw new TypeError(`policy must be { rule, least } with rule ${Object.keys(RULES).join(', ')}`);
  }
  const least = policy.least ?? 0;
  if (!Number.isInteger(least)) {
    throw new TypeError('a policy\'s least must be an integer');
  }
  // Beyond the C interface's int: the same as its largest (more than any receipt holds) or its
  // smallest (refused as negative).
  return { rule: RULES[policy.rule], least: Math.min(Math.max(least, INT_MIN), INT_MAX) };
}

// A receipt as the C interface takes it. A NUL would end it early: it goes as a byte that no
// receipt holds, and the library refuses the text as malformed, in its own order (a refused policy
// first, the old receipt before the new).
function receiptText(value, what) {
  if (typeof value !== 'string') {
    throw new TypeError(`${what} must be a string`);
  }
  return value.replaceAll('\0', '\x01');
}

/**
 * Compares a stored receipt with a new one of the same key and judges the new one by policy:
 * { rule: 'exact' | 'eitherPart' } or { rule: 'diskAndAdapters' | 'components', least }. Reads
 * nothing of the machine. Throws MatchError when the two cannot be compared.
 */
function match(oldReceipt, newReceipt, policy) {
  const oldText = receiptText(oldReceipt, 'oldReceipt');
  const newText = receiptText(newReceipt, 'newReceipt');
  const result = { size: MATCH_RESULT_SIZE };
  const status = c.match(oldText, newText, policyFields(policy), result);
  if (status !== Status.OK) {
    throw new MatchError(status, result.faulty);
  }
  return {
    accepted: result.accepted !== 0,
    parts: { first: (result.parts & MATCH_FIRST) !== 0, second: (result.parts & MATCH_SECOND) !== 0 },
    kept: result.kept,
    added: result.added,
    removed: result.removed,
    adaptersKept: result.adapters_kept,
    adaptersAdded: result.adapters_added,
    adaptersRemoved: result.adapters_removed,
    processor: named(STATES, result.processor),
    disk: named(STATES, result.disk),
    changes: result.changes.slice(0, Math.max(0, Math.min(result.change_count, MAX_CHANGES))).map((change) => ({
      kind: named(KINDS, change.kind),
      change: named(STATES, change.change),
      position: change.position,
    })),
  };
}

module.exports = {
  computerId,
  explain,
  receipt,
  match,
  appId,
  computerIdAsync,
  verify,
  compare,
  version,
  Status,
  TarnquistError,
  RandomIdentifierError,
  RandomAppIdError,
  MatchError,
};
// For TypeScript's and bundlers' default import.
module.exports.default = module.exports;
