// SPDX-License-Identifier: MIT
/** The two ways to compute the identifier: the disk's serial number or one chosen adapter's
 * address as its second part. */
export type Mode = 'host' | 'adapter';

/** Where a part of the identifier came from; a number when this version does not know it. */
export type Part = 'none' | 'adapters' | 'filtered' | 'host' | 'random' | number;

/** What became of one source during the computation. */
export interface SourceReport {
  /** The source was asked for. */
  read: boolean;
  /** It gave its part. */
  available: boolean;
  /** The first diagnostic code it reported (2001, 2018, 2019, 2020); 0 for none. */
  diagnostic: number;
  /** The system's error number behind it; 0 when none is known. */
  systemError: number;
}

/** The library's report of one computation. */
export interface Report {
  firstPart: Part;
  secondPart: Part;
  /** The identifier's flags value: 2, 4 or 12; 0 when none was formed. */
  flags: number;
  adapters: SourceReport;
  filtered: SourceReport;
  host: SourceReport;
  /** With status E_SYSTEM: the network stack's error number. */
  networkError: number;
}

/** The library's statuses. */
export declare const Status: Readonly<{
  OK: 0;
  RANDOM: 1;
  E_UNAVAILABLE: -1;
  E_BUFFER: -2;
  E_SYSTEM: -3;
  E_ARGUMENT: -4;
  E_MALFORMED: -5;
  E_CHECK: -6;
  E_RECURSIVE: -7;
}>;

/** A status of the library other than success. */
export declare class TarnquistError extends Error {
  /** The library's status number, one of Status or a number this version does not know. */
  readonly status: number;
  /** 'TARNQUIST_' and the status's name, such as 'TARNQUIST_E_UNAVAILABLE'. */
  readonly code: string;
  /** From computerId: what became of each source; null from verify and compare. */
  readonly report: Report | null;
}

/** The identifier's first part is the random group that stands in for missing network adapters:
 * it changes on every call, so it must never be bound to a licence. */
export declare class RandomIdentifierError extends TarnquistError {
  readonly status: 1;
  readonly identifier: string;
  readonly report: Report;
}

/** This machine's identifier (the text after "ComputerID: "), read afresh. Throws
 * TarnquistError, or RandomIdentifierError; TypeError for an unknown mode. */
export declare function computerId(mode?: Mode): string;

/** computerId computed on a worker thread. */
export declare function computerIdAsync(mode?: Mode): Promise<string>;

/** The flags value (2, 4 or 12) of a valid identifier, bare or as the whole line. */
export declare function verify(text: string): number;

/** Which parts of two valid identifiers name the same machine. */
export declare function compare(a: string, b: string): { first: boolean; second: boolean };

/** The loaded library's version, such as "2.1.0". */
export declare function version(): string;

/** The report of what the library read and decided (docs/report.md): the JSON document of the
 * schema "tarnquist-report/1", parsed; its text with { text: true }. Values masked unless
 * { full: true }. */
export declare function explain(options?: { full?: boolean; text?: false }): Record<string, unknown>;
export declare function explain(options: { full?: boolean; text: true }): string;

/** A vendor's key: any bytes, at least 16 of them (a shorter one is the library's E_ARGUMENT). */
export type Key = Uint8Array;

/** This machine's receipt under key (docs/receipt.md): "tqr1." and printable ASCII, to be stored
 * whole and compared with match. Without network adapters it lists no adapter, and its first part
 * never matches. Throws TarnquistError; TypeError for a key that is not bytes or an unknown mode. */
export declare function receipt(key: Key, mode?: Mode): string;

/** This machine's identifier for the holder of key: "tqa1-" and 64 hexadecimal digits. Throws
 * TarnquistError, or RandomAppIdError for a random first part. */
export declare function appId(key: Key, mode?: Mode): string;

/** What decides whether a new receipt still names the machine of an old one. A least larger than
 * the old receipt holds asks for all it holds; a negative one is refused (E_ARGUMENT). */
export type Policy =
  /** Both parts match, and no component was added or removed. */
  | { rule: 'exact'; least?: number }
  /** At least one of the identifier's two parts matches. */
  | { rule: 'eitherPart'; least?: number }
  /** Disk 0 kept, and at least least of the adapters. */
  | { rule: 'diskAndAdapters'; least: number }
  /** At least least components kept, of any kind ("k of n"). */
  | { rule: 'components'; least: number };

/** What became of a component; a number when this version does not know it. */
export type ComponentState = 'kept' | 'added' | 'removed' | 'replaced' | 'absent' | number;
/** The kinds of component; a number when this version does not know it. */
export type ComponentKind = 'processor' | 'disk' | 'adapter' | number;

/** A component added or removed, and its place among the components of its kind in the receipt
 * that holds it (the new one for an added component, the old one for a removed one). */
export interface Change {
  kind: ComponentKind;
  change: ComponentState;
  position: number;
}

/** What match found. */
export interface MatchResult {
  /** The policy accepts the new receipt. */
  accepted: boolean;
  /** The parts of the identifier that would still match, as compare gives them. */
  parts: { first: boolean; second: boolean };
  kept: number;
  added: number;
  removed: number;
  adaptersKept: number;
  adaptersAdded: number;
  adaptersRemoved: number;
  processor: ComponentState;
  disk: ComponentState;
  /** Processor first, then disk, then adapters. */
  changes: Change[];
}

/** Compares a stored receipt with a new one of the same key and judges the new one by policy.
 * Reads nothing of the machine. Throws MatchError when the two cannot be compared; TypeError for
 * a receipt that is not a string or a policy that is not one. */
export declare function match(oldReceipt: string, newReceipt: string, policy: Policy): MatchResult;

/** appId's answer for a random first part: the app id changes on every call. */
export declare class RandomAppIdError extends TarnquistError {
  readonly status: 1;
  readonly identifier: string;
  readonly report: null;
}

/** match could not compare: a receipt that is not one (E_MALFORMED, E_CHECK), two of different
 * keys or a refused policy (E_ARGUMENT). */
export declare class MatchError extends TarnquistError {
  /** The receipt at fault, or 'keys' for two receipts of different keys; null when neither was
   * (a refused policy); a number when this version does not know it. */
  readonly faulty: 'old' | 'new' | 'keys' | null | number;
  readonly report: null;
}

declare const tarnquist: {
  computerId: typeof computerId;
  computerIdAsync: typeof computerIdAsync;
  explain: typeof explain;
  receipt: typeof receipt;
  match: typeof match;
  appId: typeof appId;
  verify: typeof verify;
  compare: typeof compare;
  version: typeof version;
  Status: typeof Status;
  TarnquistError: typeof TarnquistError;
  RandomIdentifierError: typeof RandomIdentifierError;
  RandomAppIdError: typeof RandomAppIdError;
  MatchError: typeof MatchError;
};
export default tarnquist;
