/*
 * Explains how a stored receipt compares with this machine's receipt of today. It parses the
 * stored receipt, takes today's receipt in the requested or inferred mode into the shared reading,
 * and runs one exact match to learn each component's change. tell_disk and tell_adapters describe
 * those changes with details from that reading, so they must run after take_receipt has filled it.
 * Each policy is then matched again from the two receipt texts, and its verdict is printed with a
 * reason. Errors go to err with status 1, and the report goes to out with status 0.
 */
#include "explain/comparison.h"

#include "driver/driver.h"
#include "format/identifier.h"
#include "receipt/receipt.h"
#include "tarnquist/tarnquist.h"

namespace {

// Today's reading, tens of kilobytes: kept off the stack.
ModeReport reading;

// Prefixes every message written to the error stream.
constexpr const char* PROGRAM = "tarnquist-explain";

// Any change value other than the four listed, such as one for a component that neither receipt
// holds, reads as "in neither receipt".
const char* change_text(int change)
{
    switch (change) {
    case TARNQUIST_KEPT:
        return "kept";
    case TARNQUIST_ADDED:
        return "added";
    case TARNQUIST_REMOVED:
        return "removed";
    case TARNQUIST_REPLACED:
        return "replaced";
    default:
        return "in neither receipt";
    }
}

void tell_disk(const tarnquist_match_result& result, std::FILE* out)
{
    // The details come from today's reading, so only the disk as it is now can be named.
    const DiskRecord& disk = reading.record.disk;
    std::fprintf(out, "  disk 0 %s", change_text(result.disk));
    // Details are added only when today's disk is new or different and was opened; a kept or
    // removed disk prints its change word alone.
    if ((result.disk == TARNQUIST_ADDED || result.disk == TARNQUIST_REPLACED) && disk.opened) {
        std::fprintf(out, ": today %s, bus %s%s%s%s", disk.name, disk.description.bus, disk.model[0] != '\0' ? ", \"" : "",
                     disk.model, disk.model[0] != '\0' ? "\"" : "");
    }
    std::fputc('\n', out);
}

void tell_adapters(const ComparisonRequest& request, const Receipt& today, const tarnquist_match_result& result,
                   std::FILE* out)
{
    std::fprintf(out, "  adapters: %d kept, %d added, %d removed\n", result.adapters_kept, result.adapters_added,
                 result.adapters_removed);
    for (int i = 0; i < result.change_count; ++i) {
        const tarnquist_change& change = result.changes[i];
        if (change.kind != TARNQUIST_COMPONENT_ADAPTER) {
            continue;
        }
        if (change.change == TARNQUIST_REMOVED) {
            // A receipt keeps no description: only its place among the stored digests is known.
            std::fprintf(out, "    adapter %d of the stored receipt removed\n", change.position + 1);
            continue;
        }
        // Every other adapter change names an entry of today's receipt. Its digest is matched
        // back, under the request's key, to an interface of today's reading, and null means that
        // no listed interface gives it.
        const AdapterRecord* adapter =
            receipt_adapter_record(request.key, request.key_size, reading, today.adapters[change.position]);
        if (adapter == nullptr) {
            std::fprintf(out, "    an adapter added (not among the interfaces listed)\n");
        } else if (adapter->name[0] != '\0') {
            std::fprintf(out, "    adapter %s added (%s)\n", adapter->description, adapter->name);
        } else {
            std::fprintf(out, "    adapter %s added\n", adapter->description);
        }
    }
}

void tell_parts(unsigned parts, std::uint32_t flags, std::FILE* out)
{
    // The second part's label follows the stored receipt's flags, whose filtered flag marks a
    // chosen adapter rather than disk 0.
    const bool filtered = (flags & FLAG_SECOND_FILTERED) != 0;
    std::fprintf(out, "  first part (the network adapters): %s\n",
                 (parts & TARNQUIST_MATCH_FIRST) != 0 ? "would still match" : "would no longer match");
    std::fprintf(out, "  second part (%s): %s\n", filtered ? "the chosen adapter" : "disk 0",
                 (parts & TARNQUIST_MATCH_SECOND) != 0 ? "would still match" : "would no longer match");
}

// One policy's verdict, with the reason for a refusal.
void tell_policy(const char* stored, const char* today, const tarnquist_policy& policy, const char* name,
                 std::FILE* out)
{
    // Each verdict comes from a fresh match of the two receipt texts under this policy alone, with
    // the result zeroed and its size set first.
    tarnquist_match_result result{};
    result.size = sizeof result;
    tarnquist_match(stored, today, &policy, &result);
    char reason[96] = "";
    if (result.accepted == 0) {
        // The reason depends on the rule: under exact, a refusal while both parts still match can
        // only mean that a component changed.
        switch (policy.rule) {
        case TARNQUIST_POLICY_EXACT:
            std::snprintf(reason, sizeof reason, ": %s",
                          result.parts != (TARNQUIST_MATCH_FIRST | TARNQUIST_MATCH_SECOND) ? "the Computer ID changed"
                                                                                            : "a component changed");
            break;
        case TARNQUIST_POLICY_EITHER_PART:
            std::snprintf(reason, sizeof reason, ": neither part would match");
            break;
        // Disk reasons are tried in order, absent from both receipts and then changed; a kept disk
        // with a refusal leaves too few adapters kept as the reason.
        case TARNQUIST_POLICY_DISK_AND_ADAPTERS:
            if (result.disk == TARNQUIST_ABSENT) {
                std::snprintf(reason, sizeof reason, ": neither receipt holds disk 0");
            } else if (result.disk != TARNQUIST_KEPT) {
                std::snprintf(reason, sizeof reason, ": disk 0 is not the stored one");
            } else {
                std::snprintf(reason, sizeof reason, ": %d adapters kept", result.adapters_kept);
            }
            break;
        // Other rules, the components rule among them, report the count of components kept.
        default:
            std::snprintf(reason, sizeof reason, ": %d kept", result.kept);
        }
    }
    std::fprintf(out, "  %-40s %s%s\n", name, result.accepted != 0 ? "accepted" : "refused", reason);
}

}  // namespace

int tell_comparison(const ComparisonRequest& request, std::FILE* out, std::FILE* err)
{
    Receipt stored;
    const ReceiptFault fault = parse_receipt(request.stored, &stored);
    if (fault != ReceiptFault::none) {
        std::fprintf(err, "%s: the stored receipt cannot be read: %s\n", PROGRAM, receipt_fault_text(fault));
        return 1;
    }
    // A stored receipt whose second part is a chosen adapter's was made in adapter mode; in the
    // other case both modes give the same identifier.
    const bool adapter_mode = request.mode_given ? request.adapter_mode : (stored.flags & FLAG_SECOND_FILTERED) != 0;
    Receipt today;
    // Fills the shared reading and today's receipt. On failure, the reading's started flag
    // separates a network stack that failed (a system error) from a machine that gave no
    // identifier.
    if (!take_receipt(request.key, request.key_size, adapter_mode ? MODE_ADAPTERS : MODE_HOST, &reading, &today)) {
        std::fprintf(err, "%s: this machine gives no identifier in %s mode, so nothing to compare with: %s\n", PROGRAM,
                     adapter_mode ? "adapter" : "host",
                     tarnquist_status_text(reading.started ? TARNQUIST_E_UNAVAILABLE : TARNQUIST_E_SYSTEM));
        return 1;
    }
    char today_text[RECEIPT_TEXT_SIZE];
    // tarnquist_match compares receipt texts, so today's receipt is written out once and reused by
    // every match below.
    write_receipt(today, today_text, sizeof today_text);

    tarnquist_match_result result{};
    result.size = sizeof result;
    const tarnquist_policy exact{TARNQUIST_POLICY_EXACT, 0};
    const int status = tarnquist_match(request.stored, today_text, &exact, &result);
    // A key mismatch is checked before the status, so it gets its own message whatever status came
    // back.
    if (result.faulty == TARNQUIST_FAULT_KEYS) {
        std::fprintf(err, "%s: the stored receipt was made under another key than the key file's\n", PROGRAM);
        return 1;
    }
    if (status != TARNQUIST_OK) {
        std::fprintf(err, "%s: %s\n", PROGRAM, tarnquist_status_text(status));
        return 1;
    }
    // The components that the stored receipt holds: a processor, disk 0 and three adapters give 5.
    const int held = (stored.has_processor ? 1 : 0) + (stored.has_disk ? 1 : 0) + static_cast<int>(stored.adapter_count);

    std::fprintf(out, "The stored receipt and this machine's of today (%s mode):\n", adapter_mode ? "adapter" : "host");
    std::fprintf(out, "  processor %s\n", change_text(result.processor));
    tell_disk(result, out);
    tell_adapters(request, today, result, out);
    std::fprintf(out, "\nThe Computer ID:\n");
    tell_parts(result.parts, stored.flags, out);
    if ((today.flags & FLAG_RANDOM_FIRST) != 0 || (stored.flags & FLAG_RANDOM_FIRST) != 0) {
        std::fprintf(out, "  (a random first part, drawn for want of adapters, never matches)\n");
    }

    // A negative least means that none was given. Adapters then need 1, and components need all
    // but one of those held: 5 held gives 4, 1 held gives 1, and 0 held gives 0.
    const int adapters_least = request.least >= 0 ? request.least : 1;
    const int components_least = request.least >= 0 ? request.least : held > 1 ? held - 1 : held;
    char disk_and_adapters[64];
    std::snprintf(disk_and_adapters, sizeof disk_and_adapters, "disk 0 and at least %d adapter%s", adapters_least,
                  adapters_least == 1 ? "" : "s");
    char components[64];
    std::snprintf(components, sizeof components, "at least %d of the %d components", components_least, held);
    std::fprintf(out, "\nWhat each policy says:\n");
    tell_policy(request.stored, today_text, exact, "exact", out);
    tell_policy(request.stored, today_text, tarnquist_policy{TARNQUIST_POLICY_EITHER_PART, 0}, "either part", out);
    tell_policy(request.stored, today_text, tarnquist_policy{TARNQUIST_POLICY_DISK_AND_ADAPTERS, adapters_least},
                disk_and_adapters, out);
    tell_policy(request.stored, today_text, tarnquist_policy{TARNQUIST_POLICY_COMPONENTS, components_least}, components,
                out);
    return 0;
}
