#pragma once
// The three producers of identity sources. Each returns its stored EntryList (a two-digit
// count, then entries of 12 characters: the user entry, the processor entry and the
// producer's own), built once and kept until reset, or null when the source cannot be read;
// a failed build stores nothing and reports its own diagnostics.

const char* build_adapter_list();
const char* build_filtered_adapter_list();
const char* build_host_composite();

// Whether the last build of an adapter source failed for a reason other than the machine having
// no adapter to take: the heap gave no block (to the source, or to the system's query), or the
// processor could not be identified; for the filtered source also a failed adapter query. Such a failure fails the computation: a random
// first part or the disk's second part stand only for a machine without adapters.
bool adapter_list_failed();
bool filtered_adapter_list_failed();

// Empties the stored results (reset_identity_sources calls these).
void clear_adapter_list();
void clear_filtered_adapter_list();
void clear_host_composite();
