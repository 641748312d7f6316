#pragma once
// The fake machines of the golden identifiers (their lines are pinned in
// tests/whole_program_test.cpp and computed by tests/reference/identifier.py).

void load_office_desktop();  // one Ethernet adapter, a disk
void load_laptop();          // wireless, Ethernet, a VPN adapter, a tunnel; serial ending in blanks
void load_wireless_only();   // one wireless adapter, a disk
void load_no_adapters();     // no adapter; the random generator gives 412, 7, 19997, 1230
