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

declare const tarnquist: {
  computerId: typeof computerId;
  computerIdAsync: typeof computerIdAsync;
  explain: typeof explain;
  verify: typeof verify;
  compare: typeof compare;
  version: typeof version;
  Status: typeof Status;
  TarnquistError: typeof TarnquistError;
  RandomIdentifierError: typeof RandomIdentifierError;
};
export default tarnquist;
