// Compiled with tsc --noEmit --strict: the declarations type what the package gives, through
// import. Each @ts-expect-error fails the check if the declarations accept the wrong use.
import tarnquist, { computerId, computerIdAsync, verify, compare, version, Status, TarnquistError, RandomIdentifierError } from 'tarnquist';
import type { Mode, Report } from 'tarnquist';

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

// @ts-expect-error: no such mode
computerId('disk');
// @ts-expect-error: verify takes a string
verify(42);
// @ts-expect-error: compare gives an object, not a number
const wrong: number = compare(id, id);
// @ts-expect-error: a report may be null
const notNull: Report = new TarnquistError().report;

export { later, flags, first, second, text, unavailable, wrong, notNull };
