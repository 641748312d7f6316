// SPDX-License-Identifier: MIT
// The declarations for `import`: index.mjs gives the CommonJS module's exports, the same objects,
// and the module itself as the default export.
export * from './index.js';
import tarnquist from './index.js';
export default tarnquist;
