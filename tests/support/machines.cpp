/*
 * Loads the four fake machines whose identifier lines are pinned. Each is one load_machine call
 * with a user, a processor value, adapters (type, address, description) and a disk serial. Each
 * load resets whatever an earlier one set.
 */
#include "machines.h"

#include "fake_platform.h"
#include "program_run.h"

void load_office_desktop()
{
    load_machine("alice", 0x000906EA, {{6, "00:1a:2b:3c:4d:5e", L"Intel(R) Ethernet Connection I219-LM"}},
                 "WD-WCC4N1234567");
}

void load_laptop()
{
    load_machine("bob", 0x000806C1,
                 {{71, "a4:c3:f0:85:12:9b", L"Intel(R) Wi-Fi 6 AX201 160MHz"},
                  {6, "3c:52:82:11:22:33", L"Realtek PCIe GbE Family Controller"},
                  {6, "0a:00:27:00:00:0b", L"Cisco AnyConnect VPN Virtual Miniport Adapter"},
                  {23, "00:00:00:00:00:00", L"Microsoft IP-HTTPS Platform Interface"}},
                 "S4EWNX0N123456  ");
}

void load_wireless_only()
{
    load_machine("carol", 0x00A20F10, {{71, "5c:e0:c5:aa:bb:cc", L"Qualcomm Atheros QCA61x4A Wireless"}},
                 "0025_38B5_7100_1234.");
}

void load_no_adapters()
{
    load_machine("dave", 0x000306C3, {}, "Z1E0ABCD");
    // Set after load_machine, which resets the fake platform and would clear these values.
    fake_platform().random_values = {412, 7, 9998 + 9999, 1230};
}
