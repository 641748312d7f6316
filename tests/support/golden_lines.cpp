/*
 * Pins the two expected output lines for each of four machine setups, each of which is loaded by a
 * function from machines.h. The no-adapters setup expects FAILURE_LINE for its second line.
 * pinned_identifiers pulls the bare identifiers out of these lines.
 */
#include "golden_lines.h"

#include <cstring>

#include "machines.h"

const std::array<GoldenCase, 4> GOLDEN = {{
    {"office desktop", load_office_desktop, "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n",
     "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-Y5TT-Lvnk-pMQU-Zfnt-MDAy-ZTVm\n"},
    {"laptop", load_laptop, "ComputerID: FgY7-ctAC-K+37-O9nU-YDo+-V91G-QUCR-Gta8-MDA0-YmZh\n",
     "ComputerID: FgY7-ctAC-K+37-O9nU-YW1p-r+aQ-LWAe-v/3O-MDAy-Yzg2\n"},
    {"wireless only", load_wireless_only, "ComputerID: E9FB-3RJx-jcXj-9m50-YD16-0EBU-sDAa-R+dj-MDA0-YzA1\n",
     "ComputerID: E9FB-3RJx-jcXj-9m50-E9FB-3RJx-jcXj-9m50-MDAy-Yzgx\n"},
    {"no adapters", load_no_adapters, "ComputerID: 0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4\n",
     FAILURE_LINE},
}};

std::vector<std::string> pinned_identifiers()
{
    const std::size_t prefix = std::strlen("ComputerID: ");
    std::vector<std::string> identifiers;
    for (const GoldenCase& golden : GOLDEN) {
        for (const std::string line : {golden.host_line, golden.adapter_line}) {
            // Failure lines carry no identifier and are skipped. The others drop the "ComputerID:
            // " prefix and the trailing newline, which is the reason for the extra - 1.
            if (line != FAILURE_LINE) {
                identifiers.push_back(line.substr(prefix, line.size() - prefix - 1));
            }
        }
    }
    return identifiers;
}
