// Compiled with tsc --noEmit --strict: the declarations type what the package gives, through
// import. Each @ts-expect-error fails the check if the declarations accept the wrong use.
import tarnquist, { computerId, computerIdAsync, verify, compare, version, Status, TarnquistError, RandomIdentifierError } from 'tarnquist';
import type { Mode, Report, Policy, MatchResult, ComponentState } from 'tarnquist';
import { receipt, match, appId, MatchError, RandomAppIdError } from 'tarnquist';

const mode: Mode = 'adapter';
const id: string = computerId(mode);
const later: Promise<string> = computerIdAsync('host');
const flags: number = verify(id);
const { first, second }: { first: boolean; second: boolean } = compare(id, id);
const text: string = version() + tarnquist.version();
const unavailable: -1 = Status.E_UNAVAILABLE;

try {
  computerId();
} catch (error) {
  if (error instanceof RandomIdentifierError) {
    const random: string = error.identifier;
    const report: Report = error.report;
    const status: 1 = error.status;
  } else if (error instanceof TarnquistError) {
    const status: number = error.status;
    const code: string = error.code;
    const report: Report | null = error.report;
  }
}

const key = new Uint8Array(32);
const stored: string = receipt(key);
const today: string = receipt(Uint8Array.from([1, 2, 3]), 'adapter');
const policies: Policy[] = [{ rule: 'exact' }, { rule: 'eitherPart' }, { rule: 'diskAndAdapters', least: 1 },
  { rule: 'components', least: 2 }];
const result: MatchResult = match(stored, today, policies[2]);
const accepted: boolean = result.accepted && result.parts.first;
const disk: ComponentState = result.disk;
const where: number = result.changes[0].position;
const vendorId: string = appId(key, 'host');
try {
  match(stored, today, { rule: 'exact' });
} catch (error) {
  if (error instanceof MatchError) {
    const faulty: 'old' | 'new' | 'keys' | null | number = error.faulty;
  } else if (error instanceof RandomAppIdError) {
    const random: string = error.identifier;
  }
}
// @ts-expect-error: a key is bytes, not text
receipt('the key');
// @ts-expect-error: the counting rules need their least
match(stored, today, { rule: 'components' });
// @ts-expect-error: no such rule
match(stored, today, { rule: 'kOfN', least: 2 });

// @ts-expect-error: no such mode
computerId('disk');
// @ts-expect-error: verify takes a string
verify(42);
// @ts-expect-error: compare gives an object, not a number
const wrong: number = compare(id, id);
// @ts-expect-error: a report may be null
const notNull: Report = new TarnquistError().report;

export { later, flags, first, second, text, unavailable, wrong, notNull, accepted, disk, where, vendorId };
