// The shared library inside a host process that cancels its threads, throws from its log sink,
// calls the library from that sink, forks while another thread computes, and unloads the
// library. Each scenario runs in a child process under a watchdog, so a call that hangs fails
// its test instead of stopping the run.
#include "tarnquist/tarnquist.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>

#include "seccomp_filter.h"

namespace {

constexpr int WATCHDOG_SECONDS = 20;
constexpr int SINK_WAIT_SECONDS = 10;
constexpr int RANDOM_PART_LENGTH = 19;

// Runs scenario in a child process and waits for it at most WATCHDOG_SECONDS. The scenario
// returns "" when everything went as it should, or what went wrong.
std::string run_watched(const std::function<std::string()>& scenario)
{
    int answer_pipe[2];
    if (pipe(answer_pipe) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child < 0) {
        return "no fork";
    }
    if (child == 0) {
        close(answer_pipe[0]);
        const std::string answer = scenario();
        const ssize_t written = write(answer_pipe[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) && answer.empty() ? 0 : 1);
    }
    close(answer_pipe[1]);
    int status = 0;
    pid_t ended = 0;
    for (int tick = 0; tick < WATCHDOG_SECONDS * 100 && ended == 0; ++tick) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) {
            usleep(10000);
        }
    }
    std::string answer;
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        answer = "hung: no answer within " + std::to_string(WATCHDOG_SECONDS) + " s";
    } else if (WIFSIGNALED(status)) {
        answer = "ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        char text[512];
        ssize_t got = 0;
        while ((got = read(answer_pipe[0], text, sizeof text)) > 0) {
            answer.append(text, static_cast<std::size_t>(got));
        }
        if (answer.empty() && WEXITSTATUS(status) != 0) {
            answer = "exit status " + std::to_string(WEXITSTATUS(status));
        }
    }
    close(answer_pipe[0]);
    return answer;
}

struct Answer {
    int status;
    std::string text;
};

Answer host_call()
{
    char buffer[TARNQUIST_ID_SIZE];
    std::size_t size = sizeof buffer;
    const int status = tarnquist_computer_id(TARNQUIST_HOST, buffer, &size, nullptr);
    return {status, status >= 0 ? std::string(buffer, size) : std::string()};
}

// "" when b is the answer a gives again; a random first part differs from call to call.
std::string differences(const Answer& a, const Answer& b)
{
    const std::size_t from = a.status == TARNQUIST_RANDOM ? RANDOM_PART_LENGTH : 0;
    if (a.status == b.status && a.text.size() == b.text.size() && a.text.compare(from, std::string::npos, b.text, from) == 0) {
        return "";
    }
    return "status " + std::to_string(b.status) + " \"" + b.text + "\", not " + std::to_string(a.status) + " \"" +
           a.text + "\"";
}

// A sink that holds the computing thread in a cancellation point until released.
struct Gate {
    std::atomic<bool> inside{false};
    std::atomic<bool> open{false};
};

void wait_at_gate(void* context, int, const char*)
{
    Gate* gate = static_cast<Gate*>(context);
    gate->inside = true;
    while (!gate->open) {
        usleep(1000);
    }
}

bool wait_inside(const Gate& gate)
{
    for (int tick = 0; tick < SINK_WAIT_SECONDS * 1000 && !gate.inside; ++tick) {
        usleep(1000);
    }
    return gate.inside;
}

struct GatedCall {
    std::atomic<bool> returned{false};
    Answer answer{};
};

// Out of line: its frame, with the locals AddressSanitizer guards, is gone before the
// cancellation unwinds the thread.
__attribute__((noinline)) void gated_host_call(GatedCall* call)
{
    call->answer = host_call();
    call->returned = true;
}

void* call_then_honour_cancellation(void* context)
{
    gated_host_call(static_cast<GatedCall*>(context));
    pthread_testcancel();
    return nullptr;
}

// A thread whose call waits in the sink until the gate opens, and what a lone call answered
// before.
struct WaitingCall {
    Answer lone{};
    Gate gate;
    GatedCall call;
    pthread_t thread{};

    // "" once the thread's call waits in the sink.
    std::string start()
    {
        lone = host_call();
        tarnquist_set_log(wait_at_gate, &gate, 3);
        if (pthread_create(&thread, nullptr, call_then_honour_cancellation, &call) != 0) {
            return "no thread";
        }
        return wait_inside(gate) ? "" : "the sink was never called";
    }
};

// Runs scenario in a watched child process while another thread's call waits in the sink.
std::string run_with_waiting_call(const std::function<std::string(WaitingCall&)>& scenario)
{
    return run_watched([&scenario] {
        WaitingCall waiting;
        const std::string not_started = waiting.start();
        return not_started.empty() ? scenario(waiting) : not_started;
    });
}

TEST(HostProcess, ThreadCancelledInsideACallFinishesItAndLeavesTheLibraryUsable)
{
    const std::string fault = run_with_waiting_call([](WaitingCall& waiting) {
        const Answer& lone = waiting.lone;
        pthread_cancel(waiting.thread);
        // Time for a cancellation to act in the sink's sleep, were it not held back.
        usleep(100000);
        waiting.gate.open = true;
        void* result = nullptr;
        pthread_join(waiting.thread, &result);
        if (result != PTHREAD_CANCELED) {
            return std::string("the thread was not cancelled after the call");
        }
        if (!waiting.call.returned) {
            return std::string("the cancellation acted inside the call");
        }
        std::string wrong = differences(lone, waiting.call.answer);
        if (!wrong.empty()) {
            return "the cancelled thread's call: " + wrong;
        }
        tarnquist_set_log(nullptr, nullptr, 0);
        wrong = differences(lone, host_call());
        return wrong.empty() ? wrong : "the next call: " + wrong;
    });
    EXPECT_EQ(fault, "");
}

void throw_from_sink(void* context, int, const char*)
{
    ++*static_cast<int*>(context);
    throw std::runtime_error("the sink failed");
}

TEST(HostProcess, ExceptionFromTheSinkReachesTheCallerAndTheNextCallWorks)
{
    const std::string fault = run_watched([] {
        const Answer lone = host_call();
        int sink_calls = 0;
        tarnquist_set_log(throw_from_sink, &sink_calls, 3);
        char buffer[TARNQUIST_ID_SIZE];
        std::memset(buffer, 'X', sizeof buffer);
        std::size_t size = sizeof buffer;
        try {
            tarnquist_computer_id(TARNQUIST_HOST, buffer, &size, nullptr);
            return std::string("no exception reached the caller");
        } catch (const std::runtime_error& error) {
            if (std::strcmp(error.what(), "the sink failed") != 0) {
                return std::string("another exception: ") + error.what();
            }
        }
        if (sink_calls != 1) {
            return "the sink was called " + std::to_string(sink_calls) + " times in the computation it threw in";
        }
        if (size != 0 || buffer[0] != '\0') {
            return std::string("the call left a size or text behind");
        }
        // With the sink still installed, the next call throws again; without it, it answers.
        try {
            host_call();
            return std::string("the second call did not throw");
        } catch (const std::runtime_error&) {
        }
        tarnquist_set_log(nullptr, nullptr, 0);
        const std::string wrong = differences(lone, host_call());
        return wrong.empty() ? wrong : "the next call: " + wrong;
    });
    EXPECT_EQ(fault, "");
}

// Pinned by the golden tests: the office desktop in host mode.
constexpr char KNOWN[] = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm";

struct Reentry {
    int sink_calls = 0;
    int computer_id = 99;
    std::size_t size_after = 99;
    char buffer[TARNQUIST_ID_SIZE] = "X";
    int set_log = 99;
    int verify = 99;
    int compare = 99;
    unsigned matched = 0;
    int receipt = 99;
    int app_id = 99;
    int match = 99;
    int match_kept = 0;
};

// A receipt of the fake office desktop (tests/support/golden_receipts.cpp): matching reads no
// machine, so any well-formed receipt serves.
constexpr char KNOWN_RECEIPT[] = "tqr1.BAMB4T7aS148F6Qo1kc_Q6R8EPu7oEqRhrpF54J56e3fvk9jinCs0RYyPRQLQkGUyslT";
constexpr char VENDOR_KEY[] = "a vendor's key of 32 bytes......";

void call_back_into_the_library(void* context, int, const char*)
{
    Reentry* reentry = static_cast<Reentry*>(context);
    if (reentry->sink_calls++ > 0) {
        return;
    }
    reentry->size_after = sizeof reentry->buffer;
    reentry->computer_id = tarnquist_computer_id(TARNQUIST_HOST, reentry->buffer, &reentry->size_after, nullptr);
    reentry->set_log = tarnquist_set_log(nullptr, nullptr, 0);
    reentry->verify = tarnquist_verify(KNOWN, nullptr);
    reentry->compare = tarnquist_compare(KNOWN, KNOWN, &reentry->matched);
    char text[TARNQUIST_RECEIPT_SIZE];
    std::size_t size = sizeof text;
    reentry->receipt = tarnquist_receipt(VENDOR_KEY, sizeof VENDOR_KEY - 1, 0, text, &size);
    size = sizeof text;
    reentry->app_id = tarnquist_app_id(VENDOR_KEY, sizeof VENDOR_KEY - 1, TARNQUIST_HOST, text, &size);
    tarnquist_match_result result{};
    result.size = sizeof result;
    const tarnquist_policy policy{TARNQUIST_POLICY_EXACT, 0};
    reentry->match = tarnquist_match(KNOWN_RECEIPT, KNOWN_RECEIPT, &policy, &result);
    reentry->match_kept = result.kept;
}

TEST(HostProcess, SinkThatCallsTheLibraryIsRefusedAtOnce)
{
    const std::string fault = run_watched([] {
        const Answer lone = host_call();
        Reentry reentry;
        tarnquist_set_log(call_back_into_the_library, &reentry, 3);
        const Answer outer = host_call();
        std::string wrong;
        if (reentry.computer_id != TARNQUIST_E_RECURSIVE || reentry.size_after != 0 || reentry.buffer[0] != '\0') {
            wrong += "computer_id from the sink: " + std::to_string(reentry.computer_id) + "; ";
        }
        if (reentry.set_log != TARNQUIST_E_RECURSIVE) {
            wrong += "set_log from the sink: " + std::to_string(reentry.set_log) + "; ";
        }
        if (reentry.receipt != TARNQUIST_E_RECURSIVE || reentry.app_id != TARNQUIST_E_RECURSIVE) {
            wrong += "receipt or app id from the sink: " + std::to_string(reentry.receipt) + ", " +
                     std::to_string(reentry.app_id) + "; ";
        }
        // Verify, compare and match take no lock and keep working from the sink.
        if (reentry.verify != TARNQUIST_OK || reentry.compare != TARNQUIST_OK || reentry.matched != 3 ||
            reentry.match != TARNQUIST_OK || reentry.match_kept != 3) {
            wrong += "verify, compare or match from the sink failed; ";
        }
        const std::string outer_wrong = differences(lone, outer);
        if (!outer_wrong.empty()) {
            wrong += "the call around the sink: " + outer_wrong + "; ";
        }
        // The refused set_log changed nothing: the sink is still called.
        const int calls_before = reentry.sink_calls;
        host_call();
        if (reentry.sink_calls == calls_before) {
            wrong += "the sink was removed from inside itself; ";
        }
        tarnquist_set_log(nullptr, nullptr, 0);
        return wrong;
    });
    EXPECT_EQ(fault, "");
}

TEST(HostProcess, ChildForkedWhileAnotherThreadComputesCanCall)
{
    const std::string fault = run_with_waiting_call([](WaitingCall& waiting) {
        const Answer& lone = waiting.lone;
        // A pre-forking server: the child's first calls while the parent's thread is mid-call.
        const std::string child_fault = run_watched([&lone] {
            if (tarnquist_set_log(nullptr, nullptr, 0) != TARNQUIST_OK) {
                return std::string("set_log failed");
            }
            return differences(lone, host_call());
        });
        waiting.gate.open = true;
        pthread_join(waiting.thread, nullptr);
        tarnquist_set_log(nullptr, nullptr, 0);
        std::string wrong = child_fault.empty() ? "" : "the child: " + child_fault + "; ";
        const std::string parent_wrong = differences(lone, waiting.call.answer);
        if (!parent_wrong.empty()) {
            wrong += "the parent's thread: " + parent_wrong;
        }
        return wrong;
    });
    EXPECT_EQ(fault, "");
}

bool mapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

Answer adapter_call()
{
    char buffer[TARNQUIST_ID_SIZE];
    std::size_t size = sizeof buffer;
    const int status = tarnquist_computer_id(TARNQUIST_ADAPTER, buffer, &size, nullptr);
    return {status, status >= 0 ? std::string(buffer, size) : std::string()};
}

// A kernel before 5.14 names no socket's network namespace: a filter for the whole process (the
// threads made after it inherit it) that fails getsockopt(SO_NETNS_COOKIE) as such a kernel does.
int refuse_namespace_cookie() { return refuse_system_call(SYS_getsockopt, 2, SO_NETNS_COOKIE, ENOPROTOOPT); }

// The first interface of /sys/class/net with a device: "NAME INDEX ADDRESS", or "".
std::string device_backed_interface()
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/net", error)) {
        if (!fs::exists(entry.path() / "device", error)) {
            continue;
        }
        std::string index;
        std::string address;
        std::ifstream(entry.path() / "ifindex") >> index;
        std::ifstream(entry.path() / "address") >> address;
        return entry.path().filename().string() + " " + index + " " + address;
    }
    return "";
}

struct WorkerInNamespace {
    std::string mirrored;  // the host's interface that the namespace mirrors
    std::string skipped;   // why the place could not be set up
    Answer answer{};       // the worker thread's call there
    Answer process{};      // a process's call there
};

// A worker thread of a process whose first call was made on the main thread moves to a network
// namespace of its own, which has one software interface (no device) under the name, index and
// address of the host's adapter, and calls there; then a process forked from it calls too.
void* call_from_own_namespace(void* context)
{
    auto* worker = static_cast<WorkerInNamespace*>(context);
    if (unshare(CLONE_NEWNET) != 0) {
        worker->skipped = std::string("the system refuses a network namespace: ") + std::strerror(errno);
        return nullptr;
    }
    std::string name;
    std::string index;
    std::string address;
    std::istringstream(worker->mirrored) >> name >> index >> address;
    const std::string command = "ip link add " + name + " index " + index + " address " + address + " type ifb";
    if (std::system(command.c_str()) != 0) {
        worker->skipped = "ip could not add an ifb interface: " + command;
        return nullptr;
    }
    worker->answer = adapter_call();
    int answer_pipe[2];
    if (pipe(answer_pipe) != 0) {
        worker->skipped = "no pipe";
        return nullptr;
    }
    const pid_t child = fork();
    if (child == 0) {
        const Answer own = adapter_call();
        const std::string text = std::to_string(own.status) + " " + own.text;
        _exit(write(answer_pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(answer_pipe[1]);
    char text[128] = {};
    const ssize_t got = read(answer_pipe[0], text, sizeof text - 1);
    close(answer_pipe[0]);
    waitpid(child, nullptr, 0);
    const std::string line(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    worker->process = {std::atoi(line.c_str()), line.substr(line.find(' ') + 1)};
    return nullptr;
}

// Each call answers for the namespace of the thread that makes it: a worker thread that moved to
// another network namespace is not given what the main thread's namespace showed and kept (its
// second call takes the interfaces from what it kept), where the kernel names the namespace by
// the socket and where it names none (before 5.14), and gets what a process there gets.
TEST(HostProcess, WorkerThreadInAnotherNetworkNamespaceGetsThatNamespacesAnswer)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace with an interface of its own";
    }
    const std::string mirrored = device_backed_interface();
    if (mirrored.empty()) {
        GTEST_SKIP() << "no interface with a device here for the namespace to mirror";
    }
    for (const bool cookie_refused : {true, false}) {
        SCOPED_TRACE(cookie_refused ? "no namespace cookie" : "the socket's namespace cookie");
        const std::string fault = run_watched([&mirrored, cookie_refused] {
            if (const int error = cookie_refused ? refuse_namespace_cookie() : 0; error != 0) {
                return std::string("skip: the system refuses a seccomp filter: ") + std::strerror(error);
            }
            const Answer host = adapter_call();
            if (host.status != TARNQUIST_OK) {
                return std::string("skip: this machine has no adapter-mode identifier");
            }
            if (const Answer again = adapter_call(); again.status != host.status || again.text != host.text) {
                return "the main thread's second call differs: " + differences(again, host);
            }
            WorkerInNamespace worker;
            worker.mirrored = mirrored;
            pthread_t thread{};
            if (pthread_create(&thread, nullptr, call_from_own_namespace, &worker) != 0) {
                return std::string("no thread");
            }
            pthread_join(thread, nullptr);
            if (!worker.skipped.empty()) {
                return "skip: " + worker.skipped;
            }
            std::string wrong;
            if (worker.answer.status == host.status && worker.answer.text == host.text) {
                wrong = "the worker got the main thread's namespace's identifier " + host.text + "; ";
            }
            const std::string apart = differences(worker.process, worker.answer);
            return apart.empty() ? wrong : wrong + "the worker's call differs from a process's there: " + apart;
        });
        if (fault.rfind("skip: ", 0) == 0) {
            GTEST_SKIP() << fault.substr(6);
        }
        EXPECT_EQ(fault, "") << "mirrored " << mirrored;
    }
}

// A call that answers from what an earlier call kept asks the kernel for the adapters with one
// recvmmsg; a sandbox whose filter refuses that call (ENOSYS, or EPERM where it allows recvmsg
// alone) changes no answer: each datagram is then read on its own.
TEST(HostProcess, KeptAnswerWhereTheSandboxRefusesReadingSeveralDatagramsAtOnce)
{
    for (const int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(refusal));
        const std::string fault = run_watched([refusal] {
            const Answer free = adapter_call();
            if (free.status != TARNQUIST_OK) {
                return std::string("skip: this machine has no adapter-mode identifier");
            }
            if (const int error = refuse_system_call(SYS_recvmmsg, -1, 0, refusal); error != 0) {
                return std::string("skip: the system refuses a seccomp filter: ") + std::strerror(error);
            }
            std::string wrong;
            for (int call = 0; call < 3; ++call) {
                if (const Answer kept = adapter_call(); kept.status != free.status || kept.text != free.text) {
                    wrong += "call " + std::to_string(call) + ": " + differences(kept, free) + "; ";
                }
            }
            return wrong;
        });
        if (fault.rfind("skip: ", 0) == 0) {
            GTEST_SKIP() << fault.substr(6);
        }
        EXPECT_EQ(fault, "");
    }
}

TEST(HostProcess, UnloadedLibraryLeavesNoForkHandlerBehind)
{
    // A copy of its own, so that unloading it really unmaps it while this program keeps the
    // library it links.
    char copy[] = "/tmp/tarnquist-unload-XXXXXX";
    const int fd = mkstemp(copy);
    ASSERT_GE(fd, 0);
    {
        std::ifstream from(TARNQUIST_SHARED_LIBRARY, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    close(fd);
    const std::string path = copy;
    const std::string fault = run_watched([&path] {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return std::string("dlopen: ") + dlerror();
        }
        using ComputerId = int (*)(int, char*, std::size_t*, tarnquist_report*);
        const auto computer_id = reinterpret_cast<ComputerId>(dlsym(library, "tarnquist_computer_id"));
        char buffer[TARNQUIST_ID_SIZE];
        std::size_t size = sizeof buffer;
        if (computer_id == nullptr || computer_id(TARNQUIST_HOST, buffer, &size, nullptr) == TARNQUIST_E_ARGUMENT) {
            return std::string("the copy's first call failed");
        }
        dlclose(library);
        if (mapped(path)) {
            return std::string("the copy stayed loaded, so its unloading shows nothing");
        }
        // A handler left registered would now run code that is no longer mapped.
        const pid_t child = fork();
        if (child == 0) {
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : std::string("the forked child failed");
    });
    unlink(copy);
    EXPECT_EQ(fault, "");
}

}  // namespace
