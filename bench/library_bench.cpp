// One call of tarnquist_computer_id in each mode against the floor it is measured by: an
// in-process read of /etc/machine-id (open, read, close), timed in the same run. Every call
// reads the machine afresh. The counter x_machine_id is the call's time over that read's.
// The interfaces benchmark runs last: it moves this process into network namespaces of its own
// with 1, 8 and 64 ifb interfaces (software ones: no adapter) and a /sys of their own (root only; skipped otherwise).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tarnquist/tarnquist.h>

namespace {

int read_machine_id()
{
    char text[64];
    const int fd = open("/etc/machine-id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    return got > 0 ? 1 : 0;
}

// Seconds per read of /etc/machine-id, over enough reads to be steady.
double machine_id_seconds()
{
    constexpr int READS = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < READS; ++i) {
        benchmark::DoNotOptimize(read_machine_id());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / READS;
}

void BM_machine_id_read(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_machine_id());
    }
}
BENCHMARK(BM_machine_id_read);

// The calls of one benchmark, timed in wall time, with the floor measured right after them.
void time_calls(benchmark::State& state, int mode)
{
    char id[128];
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::size_t size = sizeof id;
        status = tarnquist_computer_id(mode, id, &size, nullptr);
        benchmark::DoNotOptimize(id);
    }
    const double call = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    state.counters["x_machine_id"] = call / machine_id_seconds();
    state.SetLabel(tarnquist_status_text(status));
}

void BM_library_call(benchmark::State& state) { time_calls(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_library_call)->Arg(TARNQUIST_ADAPTER)->Arg(TARNQUIST_HOST)->ArgName("mode");

// The report: both modes computed with their records, the environment read, the JSON written.
void BM_explain(benchmark::State& state)
{
    static char report[256 * 1024];
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::size_t size = sizeof report;
        status = tarnquist_explain(0, report, &size);
        benchmark::DoNotOptimize(report);
    }
    const double call = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    state.counters["x_machine_id"] = call / machine_id_seconds();
    state.SetLabel(tarnquist_status_text(status));
}
BENCHMARK(BM_explain);

// A network namespace of this process's own with count ifb interfaces and its own /sys.
bool namespace_with_interfaces(long count, std::string* why)
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = "no network namespace of its own (needs root)";
        return false;
    }
    umount2("/sys", MNT_DETACH);
    if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        *why = "no /sys of its own";
        return false;
    }
    for (long i = 0; i < count; ++i) {
        const std::string command = "ip link add bench" + std::to_string(i) + " type ifb 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            *why = "no ifb interfaces (ip link add ... type ifb)";
            return false;
        }
    }
    return true;
}

void BM_library_call_interfaces(benchmark::State& state)
{
    // Google Benchmark runs the function more than once per argument pair: one namespace each.
    static long made_for = -1;
    static std::string why;
    if (made_for != state.range(1)) {
        made_for = state.range(1);
        why = namespace_with_interfaces(made_for, &why) ? "" : why;
    }
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    time_calls(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_library_call_interfaces)
    ->ArgsProduct({{TARNQUIST_ADAPTER, TARNQUIST_HOST}, {1, 8, 64}})
    ->ArgNames({"mode", "interfaces"});

}  // namespace
