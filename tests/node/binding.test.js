'use strict';
// The npm package as a vendor installs it, run with node's own test runner from a scratch project
// where the packed tarball was installed (scripts/bindings-test.sh):
//   TARNQUIST_PROGRAM   the tarnquist program whose line the package must give
//   TARNQUIST_REFERENCE tests/bindings/reference.c built against the same library
//   TARNQUIST_CASES     tests/bindings/cases.txt, the inputs it answers
//   TARNQUIST_FAKE_LIBRARY  tests/bindings/fake_library.c built as a shared library
//   TARNQUIST_FAKE_REFERENCE  reference.c built with fake_library.c
//   TARNQUIST_EXPLAIN_CASES tests/bindings/explain_cases.txt, the stand-in's answers to explain
//   TARNQUIST_RECEIPT_CASES tests/bindings/receipt_cases.txt: keys, policies, receipts and the
//                           stand-in's answers on which receipt, appId and match answer as the C
//                           interface does (reference receipts|match)

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const tarnquist = require('tarnquist');
const { TarnquistError, RandomIdentifierError, RandomAppIdError, MatchError, Status } = tarnquist;

// Pinned by the golden tests: the office desktop in host mode, and a random first part.
const KNOWN = 'Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm';
const RANDOM = '0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4';

function programLine(args) {
  const out = execFileSync(process.env.TARNQUIST_PROGRAM, args, { encoding: 'latin1' });
  assert.match(out, /^ComputerID: .*\n$/);
  return out.slice('ComputerID: '.length, -1);
}

// What the program printed, as the package must give it: the identifier, or the error.
async function assertSameAsProgram(compute, mode, args) {
  const expected = programLine(args);
  if (expected === 'Cannot get ComputerID') {
    await assert.rejects(async () => compute(mode), (e) => e instanceof TarnquistError &&
      e.status === Status.E_UNAVAILABLE && e.code === 'TARNQUIST_E_UNAVAILABLE' && e.report.flags === 0);
  } else if (expected.slice(40, 44) === 'MDBj') {
    // A random first part, and the check field over it, differ from run to run; the rest does not.
    await assert.rejects(async () => compute(mode), (e) => e instanceof RandomIdentifierError &&
      e.status === Status.RANDOM && e.identifier.slice(19, 44) === expected.slice(19, 44) &&
      tarnquist.verify(e.identifier) === 12 && e.report.firstPart === 'random');
  } else {
    assert.equal(await compute(mode), expected);
  }
}

test('computerId and computerIdAsync give what the program prints, in both modes', async (t) => {
  for (const [mode, args] of [['host', []], ['adapter', ['-m']]]) {
    await t.test(`${mode}, sync`, () => assertSameAsProgram(tarnquist.computerId, mode, args));
    await t.test(`${mode}, async`, () => assertSameAsProgram(tarnquist.computerIdAsync, mode, args));
  }
  await t.test('host is the default', () => assertSameAsProgram(() => tarnquist.computerId(), 'host', []));
});

test('explain reports the identifiers the program prints; text and whole values on asking', () => {
  const report = tarnquist.explain();
  assert.equal(report.schema, 'tarnquist-report/1');
  assert.equal(report.values, 'masked');
  for (const [mode, args] of [['host', []], ['adapter', ['-m']]]) {
    const expected = programLine(args);
    const told = report.identifiers[mode];
    if (expected === 'Cannot get ComputerID') {
      assert.equal(told.identifier, null);
    } else if (expected.slice(40, 44) === 'MDBj') {
      assert.equal(told.identifier.slice(19, 44), expected.slice(19, 44));
    } else {
      assert.equal(told.identifier, expected);
    }
  }
  assert.match(tarnquist.explain({ text: true }), /^tarnquist report /);
  assert.equal(tarnquist.explain({ full: true }).values, 'full');
});

test('an unknown mode is a TypeError, thrown or rejected', async () => {
  for (const mode of ['disk', 'HOST', 1, null, 'toString']) {
    assert.throws(() => tarnquist.computerId(mode), TypeError);
    await assert.rejects(tarnquist.computerIdAsync(mode), TypeError);
  }
});

test('version is the library version the package was made for', () => {
  assert.equal(tarnquist.version(), require('tarnquist/package.json').version);
});

test('verify and compare: known answers and errors', () => {
  assert.equal(tarnquist.verify(KNOWN), 4);
  assert.equal(tarnquist.verify(`ComputerID: ${KNOWN}\n`), 4);
  assert.equal(tarnquist.verify(RANDOM), 12);
  assert.deepEqual(tarnquist.compare(KNOWN, KNOWN), { first: true, second: true });
  assert.deepEqual(tarnquist.compare(RANDOM, RANDOM), { first: false, second: true });
  const errors = [
    [() => tarnquist.verify(`${KNOWN.slice(0, -1)}n`), Status.E_CHECK, 'TARNQUIST_E_CHECK'],
    [() => tarnquist.verify(KNOWN.slice(0, -1)), Status.E_MALFORMED, 'TARNQUIST_E_MALFORMED'],
    [() => tarnquist.verify('Cannot get ComputerID'), Status.E_UNAVAILABLE, 'TARNQUIST_E_UNAVAILABLE'],
    [() => tarnquist.compare(KNOWN, 'nonsense'), Status.E_MALFORMED, 'TARNQUIST_E_MALFORMED'],
    // Cut at the NUL, the library would see a valid identifier: the text as given is not one.
    [() => tarnquist.verify(`${KNOWN}\0garbage`), Status.E_MALFORMED, 'TARNQUIST_E_MALFORMED'],
    [() => tarnquist.compare(KNOWN, `${KNOWN}\0`), Status.E_MALFORMED, 'TARNQUIST_E_MALFORMED'],
  ];
  for (const [call, status, code] of errors) {
    assert.throws(call, (e) => e instanceof TarnquistError && !(e instanceof RandomIdentifierError) &&
      e.status === status && e.code === code && e.report === null && e.message.length > 0);
  }
  for (const wrong of [undefined, null, 42, Buffer.from(KNOWN)]) {
    assert.throws(() => tarnquist.verify(wrong), TypeError);
    assert.throws(() => tarnquist.compare(KNOWN, wrong), TypeError);
  }
});

// A text of the shared tables: in double quotes, with backslash escapes.
const unquote = (line) => line.slice(1, -1).replace(/\\(.)/g, (_, c) => ({ n: '\n', r: '\r', t: '\t' })[c] ?? c);

// The texts of tests/bindings/cases.txt, one a line.
function cases() {
  return fs.readFileSync(process.env.TARNQUIST_CASES, 'utf8').split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#')).map(unquote);
}

// The lines of tests/bindings/reference.c, computed through the package.
function bindingAnswers(texts) {
  const answer = (call) => {
    try {
      return `0 ${call()}`;
    } catch (e) {
      if (!(e instanceof TarnquistError)) throw e;
      return `${e.status} 0`;
    }
  };
  const lines = texts.map((text, i) => `verify ${i} ${answer(() => tarnquist.verify(text))}`);
  texts.forEach((a, i) => texts.forEach((b, j) => {
    lines.push(`compare ${i} ${j} ${answer(() => {
      const { first, second } = tarnquist.compare(a, b);
      return (first ? 1 : 0) | (second ? 2 : 0);
    })}`);
  }));
  return lines;
}

test('verify and compare answer every input exactly as the C library does', () => {
  const texts = cases();
  const expected = execFileSync(process.env.TARNQUIST_REFERENCE, [process.env.TARNQUIST_CASES], { encoding: 'utf8' })
    .split('\n').slice(0, -1)
    // A random identifier's verdict is status 1 with flags 12; verify gives the flags alone.
    .map((line) => line.replace(/^(verify \d+) 1 /, '$1 0 '));
  assert.ok(texts.length > 20 && expected.length === texts.length * (texts.length + 1),
    `${texts.length} cases, ${expected.length} answers`);
  assert.deepEqual(bindingAnswers(texts), expected);
});

// ---- explain beside the C interface ------------------------------------------------------------

// The report's flags as explain takes them, and the C interface's number for them.
const FLAG_COMBINATIONS = [0, 1, 2, 3].map((flags) => ({ full: (flags & 1) !== 0, text: (flags & 2) !== 0, flags }));
// An identifier whose first part is the random group; the check field over it changes with it.
const RANDOM_GROUP = /[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{4}-((?:[A-Za-z0-9+/]{4}-){4}MDBj-)[A-Za-z0-9+/]{4}/g;

// What `reference explain FLAGS` got from the C interface, as explain gives it: the text or the
// parsed JSON, or the error.
function cInterfaceReport(reference, flags) {
  const out = execFileSync(reference, ['explain', String(flags)]);
  const newline = out.indexOf(10);
  const [status, length] = out.subarray(0, newline).toString('latin1').split(' ').map(Number);
  const report = out.subarray(newline + 1);
  assert.equal(report.length, length);
  if (status !== Status.OK) return { error: 'TarnquistError', status };
  const text = report.toString('latin1');
  return { report: flags & 2 ? text : JSON.parse(text) };
}

// explain's answer in the same terms.
function bindingReport(module, { full, text }) {
  try {
    return { report: module.explain({ full, text }) };
  } catch (e) {
    if (!(e instanceof module.TarnquistError)) throw e;
    return { error: e.name, status: e.status };
  }
}

function withoutRandomGroup(value) {
  if (typeof value === 'string') return value.replace(RANDOM_GROUP, '####-####-####-####-$1####');
  if (Array.isArray(value)) return value.map(withoutRandomGroup);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, withoutRandomGroup(item)]));
  }
  return value;
}

test('explain gives the report the C interface gives, with every flag combination', async (t) => {
  for (const combination of FLAG_COMBINATIONS) {
    await t.test(`full ${combination.full}, text ${combination.text}`, () => {
      // Each call computes the report afresh: compared only when the machine gave the same
      // report just before and just after the package's call.
      for (let attempt = 0; attempt < 5; attempt += 1) {
        const before = cInterfaceReport(process.env.TARNQUIST_REFERENCE, combination.flags);
        const got = bindingReport(tarnquist, combination);
        const after = cInterfaceReport(process.env.TARNQUIST_REFERENCE, combination.flags);
        if (JSON.stringify(withoutRandomGroup(before)) !== JSON.stringify(withoutRandomGroup(after))) continue;
        assert.ok('report' in before, JSON.stringify(before));
        assert.deepEqual(withoutRandomGroup(got), withoutRandomGroup(before));
        return;
      }
      assert.fail("the library's report changed between two calls, five times running");
    });
  }
});

// ---- Receipts, app ids and match beside the C interface ------------------------------------------

// The lines of receipt_cases.txt by their first word: keys (Buffers), policies ([rule, least]),
// receipts (texts), and the stand-in's answers.
function receiptCases() {
  const table = { key: [], policy: [], receipt: [], 'fake-receipt': [], 'fake-match': [] };
  for (const line of fs.readFileSync(process.env.TARNQUIST_RECEIPT_CASES, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const space = line.indexOf(' ');
    const word = space < 0 ? line : line.slice(0, space);
    const rest = space < 0 ? '' : line.slice(space + 1);
    if (word === 'key') table.key.push(Buffer.from(rest, 'hex'));
    else if (word === 'policy') table.policy.push(rest.split(' ').map(Number));
    else if (word === 'receipt') table.receipt.push(unquote(rest));
    else table[word].push(rest);
  }
  return table;
}

function referenceLines(reference, command, env = process.env) {
  return execFileSync(reference, [command, process.env.TARNQUIST_RECEIPT_CASES], { encoding: 'utf8', env, maxBuffer: 1 << 28 })
    .split('\n').slice(0, -1);
}

// The lines of `reference receipts`, through the package: a receipt is given for status 0 and 1
// alike, an app id of status 1 is thrown as RandomAppIdError.
function keyedAnswers(module, keys) {
  const lines = [];
  keys.forEach((key, k) => {
    for (const [what, call] of [['receipt', module.receipt], ['app-id', module.appId]]) {
      for (const mode of ['host', 'adapter']) {
        let status = 0;
        let text;
        try {
          text = call(key, mode);
        } catch (e) {
          if (!(e instanceof module.TarnquistError)) throw e;
          status = e.status;
          text = e instanceof module.RandomAppIdError ? e.identifier : '';
        }
        lines.push(`${what} ${k} ${mode} ${status} ${text}`);
      }
    }
  });
  return lines;
}

// A line of `reference receipts` as the package gives it: a receipt of status 1 as any other.
const receiptAsGiven = (line) => line.replace(/^(receipt \d+ \w+) 1 /, '$1 0 ');

const RULE_NAMES = ['exact', 'eitherPart', 'diskAndAdapters', 'components'];
const NUMBERS = new Map([['kept', 0], ['added', 1], ['removed', 2], ['replaced', 3], ['absent', 4], ['processor', 1],
  ['disk', 2], ['adapter', 3], [null, 0], ['old', 1], ['new', 2], ['keys', 3]]);
const number = (value) => (typeof value === 'number' ? value : NUMBERS.get(value));

// The lines of `reference match`, through the package, for the policies a rule's name can say.
function matchAnswers(module, receipts, policies) {
  const lines = [];
  receipts.forEach((oldReceipt, i) => receipts.forEach((newReceipt, j) => policies.forEach(([rule, least], p) => {
    if (!(rule in RULE_NAMES)) return;
    let r;
    try {
      r = module.match(oldReceipt, newReceipt, { rule: RULE_NAMES[rule], least });
    } catch (e) {
      if (!(e instanceof module.MatchError)) throw e;
      lines.push(`match ${i} ${j} ${p} ${e.status} ${number(e.faulty)} 0 0 0 0 0 0 0 0 0 0 0`);
      return;
    }
    const fields = [0, 0, r.accepted ? 1 : 0, (r.parts.first ? 1 : 0) | (r.parts.second ? 2 : 0), r.kept, r.added,
      r.removed, r.adaptersKept, r.adaptersAdded, r.adaptersRemoved, number(r.processor), number(r.disk), r.changes.length,
      ...r.changes.map((c) => `${number(c.kind)}:${number(c.change)}:${c.position}`)];
    lines.push(`match ${i} ${j} ${p} ${fields.join(' ')}`);
  })));
  return lines;
}

const expressible = (lines, policies) => lines.filter((line) => policies[Number(line.split(' ')[3])][0] in RULE_NAMES);
// An app id of a random first part changes on every call.
const withoutRandomAppId = (line) => line.replace(/^(app-id \d+ \w+ 1 tqa1-)[0-9a-f]{64}$/, '$1(random)');

test('receipt and appId give what the C interface gives, under every key and in both modes', () => {
  const { key: keys } = receiptCases();
  assert.ok(keys.some((key) => key.length === 0));
  // Each call reads the machine afresh: compared when it gave the same just before and after.
  for (let attempt = 0; attempt < 5; attempt += 1) {
    const before = referenceLines(process.env.TARNQUIST_REFERENCE, 'receipts').map(receiptAsGiven).map(withoutRandomAppId);
    const got = keyedAnswers(tarnquist, keys).map(withoutRandomAppId);
    const after = referenceLines(process.env.TARNQUIST_REFERENCE, 'receipts').map(receiptAsGiven).map(withoutRandomAppId);
    if (before.join('\n') !== after.join('\n')) continue;
    assert.equal(before.length, 4 * keys.length);
    // Keys too short: refused with the library's status, not by the package.
    assert.ok(before.includes(`receipt ${keys.findIndex((key) => key.length === 0)} host ${Status.E_ARGUMENT} `));
    assert.deepEqual(got, before);
    return;
  }
  assert.fail("the library's receipts changed between two calls, five times running");
});

test('match gives what the C interface gives, on every pair of receipts under every policy', () => {
  const table = receiptCases();
  const expected = referenceLines(process.env.TARNQUIST_REFERENCE, 'match');
  assert.equal(expected.length, table.receipt.length ** 2 * table.policy.length);
  const outcomes = new Set(expected.map((line) => line.split(' ').slice(4, 6).join(' ')));
  for (const outcome of ['0 0', '-5 1', '-5 2', '-6 1', '-4 3', '-4 0']) assert.ok(outcomes.has(outcome), outcome);
  assert.deepEqual(matchAnswers(tarnquist, table.receipt, table.policy), expressible(expected, table.policy));
});

// Pinned by the golden tests: the laptop's receipt under the first vendor's key, with a USB adapter
// added, and under the second vendor's key.
const LAPTOP = 'tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig';
const LAPTOP_USB = 'tqr1.BAME4T7aS7MmVtiTQpSPDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8M0VG3DiKfAfLLupcb';
const LAPTOP_KEY_B = 'tqr1.BAMDDH-NJmh1XgK61NUbCG4aPuReqrhkixj8x0YsLK7-Av4T-y_9ChmF5s0ayIPKRU_vAMvo-9x7an9fgV3ncIU9Kg';
const KEY_A = Buffer.from('tarnquist test key of vendor A!!');

test('receipt, appId and match: what they take, and a USB adapter added', () => {
  for (const call of [tarnquist.receipt, tarnquist.appId]) {
    for (const key of ['tarnquist test key of vendor A!!', [...KEY_A], null, undefined, 42]) {
      assert.throws(() => call(key), TypeError);
    }
    assert.throws(() => call(KEY_A, 'disk'), TypeError);
  }
  // A Uint8Array that is a view into a larger buffer: its own bytes, not the buffer's.
  const whole = Buffer.concat([Buffer.from('--'), KEY_A, Buffer.from('--')]);
  const receipt = tarnquist.receipt(KEY_A);
  assert.equal(tarnquist.receipt(whole.subarray(2, 2 + KEY_A.length)), receipt);
  assert.equal(tarnquist.receipt(new Uint8Array(whole.buffer, whole.byteOffset + 2, KEY_A.length)), receipt);

  assert.deepEqual(tarnquist.match(LAPTOP, LAPTOP_USB, { rule: 'exact' }), {
    accepted: false, parts: { first: false, second: true }, kept: 5, added: 1, removed: 0, adaptersKept: 3,
    adaptersAdded: 1, adaptersRemoved: 0, processor: 'kept', disk: 'kept',
    changes: [{ kind: 'adapter', change: 'added', position: 3 }],
  });
  for (const policy of [undefined, null, 'exact', { rule: 'kOfN', least: 2 }, { rule: 'components', least: 1.5 },
    { rule: 'components', least: '2' }, { rule: 'toString' }]) {
    assert.throws(() => tarnquist.match(LAPTOP, LAPTOP, policy), TypeError, JSON.stringify(policy));
  }
  // Beyond the C interface's int: more than any receipt holds, as its largest says.
  assert.deepEqual(tarnquist.match(LAPTOP, LAPTOP_USB, { rule: 'components', least: 2 ** 40 }),
    tarnquist.match(LAPTOP, LAPTOP_USB, { rule: 'components', least: 2 ** 31 - 1 }));
  const errors = [
    [LAPTOP + '\0', LAPTOP, { rule: 'exact' }, Status.E_MALFORMED, 'old'],
    [LAPTOP, '\0' + LAPTOP, { rule: 'exact' }, Status.E_MALFORMED, 'new'],
    [LAPTOP, LAPTOP.slice(0, 9) + '\ud800' + LAPTOP.slice(10), { rule: 'exact' }, Status.E_MALFORMED, 'new'],
    // The old receipt's own fault comes first, and a refused policy before either.
    [LAPTOP.slice(0, 30) + 'B' + LAPTOP.slice(31), LAPTOP + '\0', { rule: 'exact' }, Status.E_CHECK, 'old'],
    [LAPTOP + '\0', LAPTOP, { rule: 'components', least: -(2 ** 40) }, Status.E_ARGUMENT, null],
    [LAPTOP, LAPTOP_KEY_B, { rule: 'eitherPart' }, Status.E_ARGUMENT, 'keys'],
  ];
  for (const [oldReceipt, newReceipt, policy, status, faulty] of errors) {
    assert.throws(() => tarnquist.match(oldReceipt, newReceipt, policy), (e) => e instanceof MatchError &&
      e instanceof TarnquistError && e.status === status && e.faulty === faulty && e.message.length > 0 && e.report === null);
  }
  for (const wrong of [undefined, null, 42, Buffer.from(LAPTOP)]) {
    assert.throws(() => tarnquist.match(LAPTOP, wrong, { rule: 'exact' }), TypeError);
    assert.throws(() => tarnquist.match(wrong, LAPTOP, { rule: 'exact' }), TypeError);
  }
});

test('import gives the same module as require', async () => {
  const esm = await import('tarnquist');
  for (const name of Object.keys(tarnquist).filter((n) => n !== 'default')) {
    assert.equal(esm[name], tarnquist[name], name);
  }
  assert.equal(esm.default, tarnquist);
});

// ---- Copies of the package: which library it loads, and the fake library's statuses and reports -

const VERSION = require('tarnquist/package.json').version;
const INSTALLED = path.dirname(require.resolve('tarnquist/package.json'));
const ON_LINUX_X64 = process.platform === 'linux' && process.arch === 'x64';

// A copy of the installed package in a scratch folder, at FOLDER/node_modules/tarnquist, beside the
// same koffi. `library` is where it looks for its library on this platform.
function packageCopy(folder = '.') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnquist-node-copy-'));
  const modules = path.join(root, folder, 'node_modules');
  const copy = path.join(modules, 'tarnquist');
  fs.cpSync(INSTALLED, copy, { recursive: true });
  fs.symlinkSync(path.join(INSTALLED, '..', 'koffi'), path.join(modules, 'koffi'));
  return { root, copy, library: path.join(copy, 'prebuilds', `${process.platform}-${process.arch}`, 'libtarnquist.so.1') };
}

// The installed package with the fake library in place of its own.
function packageWithFakeLibrary() {
  const { root, copy, library } = packageCopy();
  fs.copyFileSync(process.env.TARNQUIST_FAKE_LIBRARY, library);
  // The fake answers the package's version, which the package requires of its library.
  process.env.TARNQUIST_FAKE_VERSION = VERSION;
  return { root, module: require(copy) };
}

// Requires a package copy in a process of its own, as the platform given, with the environment
// given added: what it loaded (the library's version and identifier) or the error it threw.
function loadInChild(copy, { platform = process.platform, arch = process.arch, env = {} }) {
  const script = `
    const [copy, platform, arch] = process.argv.slice(1);
    Object.defineProperty(process, 'platform', { value: platform });
    Object.defineProperty(process, 'arch', { value: arch });
    let tarnquist;
    try {
      tarnquist = require(copy);
    } catch (error) {
      console.log(JSON.stringify({ error: error.message }));
      process.exit(0);
    }
    let id;
    try { id = tarnquist.computerId(); } catch (error) { id = error.code; }
    console.log(JSON.stringify({ version: tarnquist.version(), id }));`;
  const childEnv = { ...process.env, ...env };
  for (const name of ['TARNQUIST_FAKE', 'TARNQUIST_FAKE_VERSION']) {
    if (!(name in env)) delete childEnv[name];
  }
  return JSON.parse(execFileSync(process.execPath, ['-e', script, copy, platform, arch], { env: childEnv, encoding: 'utf8' }));
}

test('the package loads only its own prebuilt library, of its own version', { skip: !ON_LINUX_X64 }, async (t) => {
  const pairs = fs.readdirSync(path.join(INSTALLED, 'prebuilds')).sort();
  assert.ok(pairs.includes('linux-x64'), pairs.join(', '));
  const supports = (list) => new RegExp(`supports ${list.join(', ') || 'no platform'} \\(`);
  const fake = process.env.TARNQUIST_FAKE_LIBRARY;
  const cases = [
    {
      name: 'a platform the package has no library for: the pairs it has are named',
      platform: 'win32',
      arch: 'arm64',
      error: [/no library for win32-arm64/, supports(pairs)],
    },
    {
      name: 'without its library for this platform, not even a libtarnquist the system would find',
      prepare: (copy) => {
        fs.rmSync(path.dirname(copy.library), { recursive: true });
        const system = path.join(copy.root, 'system');
        fs.mkdirSync(system);
        fs.copyFileSync(path.join(INSTALLED, 'prebuilds', 'linux-x64', 'libtarnquist.so.1'), path.join(system, 'libtarnquist.so.1'));
        return { LD_LIBRARY_PATH: system };
      },
      error: [/no library for linux-x64/, supports(pairs.filter((p) => p !== 'linux-x64'))],
    },
    {
      name: 'a library of another version is refused, both versions named',
      prepare: (copy) => fs.copyFileSync(fake, copy.library),
      error: [new RegExp(`is libtarnquist 0\\.0\\.0-fake, but this package is tarnquist ${VERSION.replace(/\./g, '\\.')} `)],
    },
    {
      name: 'a library of its own version is taken',
      prepare: (copy) => {
        fs.copyFileSync(fake, copy.library);
        return { TARNQUIST_FAKE_VERSION: VERSION, TARNQUIST_FAKE: 'thread' };
      },
      loaded: /^thread \d+$/,
    },
    {
      // The library inside the archive is never tried, though here the "archive" is a folder.
      name: 'inside an asar archive, without the unpacked twin: asar and asarUnpack are named',
      folder: 'app.asar',
      error: [/inside an asar archive/, /asarUnpack/, /app\.asar\.unpacked[\\/]node_modules[\\/]tarnquist[\\/]prebuilds/],
    },
    {
      name: 'inside an asar archive, from the .asar.unpacked twin of its path',
      folder: 'app.asar',
      prepare: (copy) => {
        const twin = copy.library.replace('app.asar', 'app.asar.unpacked');
        fs.mkdirSync(path.dirname(twin), { recursive: true });
        fs.copyFileSync(fake, twin);
        return { TARNQUIST_FAKE_VERSION: VERSION, TARNQUIST_FAKE: 'thread' };
      },
      loaded: /^thread \d+$/,
    },
  ];
  for (const { name, folder, prepare, platform, arch, error, loaded } of cases) {
    await t.test(name, () => {
      const copy = packageCopy(folder);
      try {
        const env = (prepare && prepare(copy)) || {};
        const result = loadInChild(copy.copy, { platform, arch, env });
        if (error) {
          assert.equal(typeof result.error, 'string', JSON.stringify(result));
          for (const pattern of error) assert.match(result.error, pattern);
        } else {
          assert.equal(result.error, undefined);
          assert.equal(result.version, VERSION);
          assert.match(result.id, loaded);
        }
      } finally {
        fs.rmSync(copy.root, { recursive: true, force: true });
      }
    });
  }
});

test('statuses and reports reach the caller intact', { skip: !ON_LINUX_X64 }, async (t) => {
  const { root, module: fake } = packageWithFakeLibrary();
  t.after(() => {
    delete process.env.TARNQUIST_FAKE;
    delete process.env.TARNQUIST_FAKE_CHECK;
    delete process.env.TARNQUIST_FAKE_VERSION;
    delete process.env.TARNQUIST_FAKE_EXPLAIN;
    delete process.env.TARNQUIST_FAKE_RECEIPT;
    delete process.env.TARNQUIST_FAKE_MATCH;
    fs.rmSync(root, { recursive: true, force: true });
  });
  assert.equal(fake.version(), VERSION);
  const quiet = { read: false, available: false, diagnostic: 0, systemError: 0 };
  const cases = [
    ['unavailable', fake.TarnquistError, -1, 'TARNQUIST_E_UNAVAILABLE', {
      firstPart: 'none', secondPart: 'none', flags: 0, networkError: 0,
      adapters: { read: true, available: false, diagnostic: 2020, systemError: 5 }, filtered: quiet, host: quiet,
    }],
    ['system', fake.TarnquistError, -3, 'TARNQUIST_E_SYSTEM', {
      firstPart: 'none', secondPart: 'none', flags: 0, networkError: 10091, adapters: quiet, filtered: quiet, host: quiet,
    }],
    ['random', fake.RandomIdentifierError, 1, 'TARNQUIST_RANDOM', {
      firstPart: 'random', secondPart: 'host', flags: 12, networkError: 0, filtered: quiet,
      adapters: { read: true, available: false, diagnostic: 2020, systemError: 0 },
      host: { read: true, available: true, diagnostic: 0, systemError: 0 },
    }],
    ['-7', fake.TarnquistError, -7, 'TARNQUIST_E_RECURSIVE', undefined],
    // A status this version does not know is still an error, under its number.
    ['-9', fake.TarnquistError, -9, 'TARNQUIST_STATUS_-9', undefined],
    ['5', fake.TarnquistError, 5, 'TARNQUIST_STATUS_5', undefined],
  ];
  for (const [answer, type, status, code, report] of cases) {
    process.env.TARNQUIST_FAKE = answer;
    for (const compute of [fake.computerId, fake.computerIdAsync]) {
      await assert.rejects(async () => compute('adapter'), (e) => {
        assert.ok(e instanceof type, `${answer}: ${e}`);
        assert.equal(e.status, status);
        assert.equal(e.code, code);
        assert.equal(e.message, `fake status ${status}`);
        if (report) assert.deepEqual(e.report, report);
        if (type === fake.RandomIdentifierError) assert.equal(e.identifier, RANDOM);
        return true;
      });
    }
  }

  await t.test('an identifier longer than the first buffer is fetched whole', async () => {
    process.env.TARNQUIST_FAKE = 'buffer';
    assert.equal(fake.computerId(), 'b'.repeat(99));
    assert.equal(await fake.computerIdAsync(), 'b'.repeat(99));
  });

  await t.test('computerIdAsync computes off the JavaScript thread, computerId on it', async () => {
    process.env.TARNQUIST_FAKE = 'thread';
    // On Linux the main thread's id is the process id.
    assert.equal(fake.computerId(), `thread ${process.pid}`);
    const worker = await fake.computerIdAsync();
    assert.match(worker, /^thread \d+$/);
    assert.notEqual(worker, `thread ${process.pid}`);
  });

  await t.test("explain gives what the C interface gets from the stand-in, for each of its answers", () => {
    const answers = fs.readFileSync(process.env.TARNQUIST_EXPLAIN_CASES, 'ascii').split('\n')
      .map((line) => line.trim()).filter((line) => line !== '' && !line.startsWith('#'));
    assert.ok(answers.length > 10, answers.join(', '));
    const outcomes = new Set();
    for (const answer of answers) {
      // Read by the stand-in at each call, and by the reference started here.
      process.env.TARNQUIST_FAKE_EXPLAIN = answer;
      for (const combination of FLAG_COMBINATIONS) {
        const expected = cInterfaceReport(process.env.TARNQUIST_FAKE_REFERENCE, combination.flags);
        outcomes.add('report' in expected ? 'report' : 'error');
        try {
          assert.deepEqual(bindingReport(fake, combination), expected);
        } catch (e) {
          e.message = `${answer}, flags ${combination.flags}: ${e.message}`;
          throw e;
        }
      }
    }
    assert.deepEqual([...outcomes].sort(), ['error', 'report']);
  });

  await t.test('receipt, appId and match give what the C interface gets from the stand-in, for each of its answers', () => {
    const table = receiptCases();
    const runs = [
      ['fake-receipt', 'TARNQUIST_FAKE_RECEIPT', 'receipts', () => keyedAnswers(fake, table.key), (lines) => lines.map(receiptAsGiven)],
      ['fake-match', 'TARNQUIST_FAKE_MATCH', 'match', () => matchAnswers(fake, table.receipt, table.policy),
        (lines) => expressible(lines, table.policy)],
    ];
    for (const [word, variable, command, bindingLines, asGiven] of runs) {
      assert.ok(table[word].length > 5, word);
      for (const answer of table[word]) {
        // Read by the stand-in at each call, and by the reference started here.
        process.env[variable] = answer;
        const expected = referenceLines(process.env.TARNQUIST_FAKE_REFERENCE, command);
        assert.ok(expected.length > 0);
        try {
          assert.deepEqual(bindingLines(), asGiven(expected));
        } catch (e) {
          e.message = `${word} ${answer}: ${e.message}`;
          throw e;
        }
      }
      delete process.env[variable];
    }
  });

  await t.test('verify and compare: a valid random identifier gives its flags; any status but 0 and 1 throws', () => {
    process.env.TARNQUIST_FAKE_CHECK = '1';
    assert.equal(fake.verify(KNOWN), 4);
    assert.deepEqual(fake.compare(KNOWN, KNOWN), { first: true, second: true });
    for (const status of [2, -7, -9]) {
      process.env.TARNQUIST_FAKE_CHECK = String(status);
      assert.throws(() => fake.verify(KNOWN), (e) => e instanceof fake.TarnquistError && e.status === status);
      assert.throws(() => fake.compare(KNOWN, KNOWN), (e) => e instanceof fake.TarnquistError && e.status === status);
    }
  });
});
