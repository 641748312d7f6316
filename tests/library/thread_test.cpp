// Concurrent calls: every thread gets the answer a lone call gets, and the caller's sink is
// called under the lock only.
#include "tarnquist/tarnquist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "machines.h"

namespace {

// Eight threads of 200 calls each give 1600 concurrent identifier calls in the first test.
constexpr int THREADS = 8;
constexpr int CALLS_PER_THREAD = 200;

// Runs one identifier computation with no report and returns the text written into the buffer; the
// expectation records a failed call without stopping the test.
std::string lone_call(int mode)
{
    char buffer[TARNQUIST_ID_SIZE];
    std::size_t size = sizeof buffer;
    EXPECT_EQ(tarnquist_computer_id(mode, buffer, &size, nullptr), TARNQUIST_OK);
    return buffer;
}

void count_line(void* context, int, const char*)
{
    // Not atomic on purpose: the sink runs under the library's lock, and ThreadSanitizer
    // reports a race here if it ever does not.
    ++*static_cast<long*>(context);
}

TEST(LibraryThreads, ConcurrentCallsInBothModesGiveTheSameAnswers)
{
    load_laptop();
    // Both reference answers are taken before the sink is set and any thread starts, and they must
    // differ, or a call answered in the wrong mode would still compare equal.
    const std::string host = lone_call(TARNQUIST_HOST);
    const std::string adapter = lone_call(TARNQUIST_ADAPTER);
    ASSERT_NE(host, adapter);

    long lines = 0;
    // Installs count_line with the local lines as its context, so the sink must be removed before
    // lines is read or leaves scope.
    ASSERT_EQ(tarnquist_set_log(count_line, &lines, 3), TARNQUIST_OK);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int call = 0; call < CALLS_PER_THREAD; ++call) {
                // Alternates modes per call and staggers them per thread: at call 0 thread 0 asks
                // in host mode and thread 1 in adapter mode, so both modes are always in flight.
                const int mode = (t + call) % 2 == 0 ? TARNQUIST_HOST : TARNQUIST_ADAPTER;
                char buffer[TARNQUIST_ID_SIZE];
                std::size_t size = sizeof buffer;
                tarnquist_report report{};
                // The size field tells the library how much report this caller has room for; it is
                // set before the call.
                report.size = sizeof report;
                const int status = tarnquist_computer_id(mode, buffer, &size, &report);
                const std::string& expected = mode == TARNQUIST_HOST ? host : adapter;
                unsigned flags = 0;
                // A call counts as a mismatch if it fails, gives other text than the lone call, or
                // if verifying that text gives flags other than the report of the same call.
                if (status != TARNQUIST_OK || expected != buffer || tarnquist_verify(buffer, &flags) != TARNQUIST_OK ||
                    flags != report.flags) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Removing the sink only after every join means no call can still reach count_line when lines
    // is read.
    ASSERT_EQ(tarnquist_set_log(nullptr, nullptr, 0), TARNQUIST_OK);
    EXPECT_EQ(mismatches.load(), 0);
    // At least one line must have come in, showing the sink was really called during the
    // concurrent run.
    EXPECT_GT(lines, 0);
}

// Receipts and app ids share the computation and the recorded reading behind the lock; matching
// takes no lock. Mixed with identifiers on every thread, each gives what a lone call gives.
TEST(LibraryThreads, ReceiptsAppIdsAndMatchesAmongIdentifiers)
{
    // Thirty-two characters plus the terminator, so sizeof KEY - 1 passes just the 32 key bytes.
    constexpr char KEY[] = "a vendor's key of 32 bytes......";
    load_laptop();
    const std::string host = lone_call(TARNQUIST_HOST);
    char receipt[TARNQUIST_RECEIPT_SIZE];
    std::size_t size = sizeof receipt;
    ASSERT_EQ(tarnquist_receipt(KEY, sizeof KEY - 1, 0, receipt, &size), TARNQUIST_OK);
    char app_id[TARNQUIST_APP_ID_SIZE];
    size = sizeof app_id;
    ASSERT_EQ(tarnquist_app_id(KEY, sizeof KEY - 1, TARNQUIST_HOST, app_id, &size), TARNQUIST_OK);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // Each thread makes 50 calls here (200 / 4), cycling through the four kinds.
            for (int call = 0; call < CALLS_PER_THREAD / 4; ++call) {
                char buffer[TARNQUIST_RECEIPT_SIZE];
                std::size_t length = sizeof buffer;
                bool same = true;
                // At call 0, thread 0 asks for an identifier, thread 1 a receipt, thread 2 an app
                // id and thread 3 a match, so all four kinds overlap.
                switch ((t + call) % 4) {
                case 0:
                    same = tarnquist_computer_id(TARNQUIST_HOST, buffer, &length, nullptr) == TARNQUIST_OK && host == buffer;
                    break;
                case 1:
                    same = tarnquist_receipt(KEY, sizeof KEY - 1, 0, buffer, &length) == TARNQUIST_OK &&
                           std::string(receipt) == buffer;
                    break;
                case 2:
                    same = tarnquist_app_id(KEY, sizeof KEY - 1, TARNQUIST_HOST, buffer, &length) == TARNQUIST_OK &&
                           std::string(app_id) == buffer;
                    break;
                default: {
                    tarnquist_match_result result{};
                    result.size = sizeof result;
                    const tarnquist_policy policy{TARNQUIST_POLICY_EXACT, 0};
                    // The recorded receipt matched against itself under the exact policy must be
                    // accepted.
                    same = tarnquist_match(receipt, receipt, &policy, &result) == TARNQUIST_OK && result.accepted == 1;
                }
                }
                if (!same) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
