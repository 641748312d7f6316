// SPDX-License-Identifier: MIT
// The same module for `import`: one copy of the library and of the error classes, whichever way
// an application loads it.
import tarnquist from './index.js';

export const {
  computerId,
  computerIdAsync,
  explain,
  receipt,
  match,
  appId,
  verify,
  compare,
  version,
  Status,
  TarnquistError,
  RandomIdentifierError,
  RandomAppIdError,
  MatchError,
} = tarnquist;
export default tarnquist;
