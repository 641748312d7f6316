// The same declarations through require.
import tarnquist = require('tarnquist');

const id: string = tarnquist.computerId('host');
const matched: boolean = tarnquist.compare(id, id).first;
const kept: number = tarnquist.match(id, id, { rule: 'diskAndAdapters', least: 1 }).adaptersKept;
// @ts-expect-error: no such function
tarnquist.computerID();

export { matched, kept };
