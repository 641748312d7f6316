// The end of a run in a console window that closes with the program: the program waits for
// Enter exactly when the platform says the console is its own, and the line on the standard
// output, the exit status and everything before the prompt stay what they are without it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "machines.h"
#include "program_run.h"

namespace {

const char* const PROMPT = "\nPress Enter to close this window.";
// The office desktop's line in host mode, pinned by tests/reference/identifier.py.
const char* const OFFICE_LINE = "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n";
const char* const FAILURE_LINE = "ComputerID: Cannot get ComputerID\n";

// The process's standard input, for one object's life: text and then the end of the input.
// A program that reads past the end, or reads it in a loop, meets the alarm instead of
// hanging the suite.
class StandardInput {
public:
    explicit StandardInput(const std::string& text)
    {
        int ends[2];
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ADD_FAILURE() << "write to the pipe";
        }
        close(ends[1]);
        saved_ = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        std::clearerr(stdin);
        alarm(ALARM_SECONDS);
    }
    ~StandardInput()
    {
        alarm(0);
        rest();
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        std::clearerr(stdin);
    }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // What the program left unread.
    std::string rest()
    {
        std::string left;
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            left += static_cast<char>(c);
        }
        return left;
    }

private:
    static constexpr unsigned ALARM_SECONDS = 20;
    int saved_ = -1;
};

struct Case {
    const char* title;
    void (*load)();
    std::vector<std::string> arguments;
    const char* verbose;
    bool own_console;
    std::string input;
    const char* line;        // the standard output, pinned
    std::string unread;      // what the program must leave of the input
};

TEST(ConsoleWait, WaitsForEnterExactlyWhenTheConsoleIsItsOwn)
{
    const Case cases[] = {
        {"own console, Enter", load_office_desktop, {}, nullptr, true, "\nnext line\n", OFFICE_LINE, "next line\n"},
        {"own console, words typed before Enter", load_office_desktop, {}, nullptr, true, "abc def\r\nnext",
         OFFICE_LINE, "next"},
        {"own console, input closed at once", load_office_desktop, {}, nullptr, true, "", OFFICE_LINE, ""},
        {"own console, input closed without Enter", load_office_desktop, {}, nullptr, true, "abc", OFFICE_LINE, ""},
        {"own console, the failure line, diagnostics before the prompt", load_no_adapters, {"-m"}, "1", true,
         "\nnext", FAILURE_LINE, "next"},
        {"shared console", load_office_desktop, {}, nullptr, false, "\nnext", OFFICE_LINE, "\nnext"},
        {"shared console, input closed", load_office_desktop, {"--mac"}, nullptr, false, "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> arguments{"tarnquist"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

        // The same run with a console that is not its own: what the prompt must come after.
        c.load();
        ProgramRun plain{};
        {
            StandardInput input("");
            plain = run_program(arguments, c.verbose);
        }

        c.load();
        fake_platform().console_is_own = c.own_console;
        StandardInput input(c.input);
        const ProgramRun run = run_program(arguments, c.verbose);
        const std::string unread = input.rest();

        if (c.line != nullptr) {
            EXPECT_EQ(run.out, c.line);
        }
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.own_console ? plain.err + PROMPT : plain.err);
        EXPECT_EQ(unread, c.unread);
        EXPECT_EQ(fake_platform().console_checks, 1);
    }
}

TEST(ConsoleWait, NoWaitWithoutTheOutputLine)
{
    // The banner and a network stack that does not start end the run before the line: there
    // is nothing to read, and the input stays untouched.
    struct Early {
        const char* title;
        std::vector<std::string> arguments;
        int socket_start_error;
        int status;
    };
    const Early runs[] = {
        {"banner", {"tarnquist", "-V"}, 0, 0},
        {"network stack does not start", {"tarnquist"}, 10091, 1},
    };
    for (const Early& early : runs) {
        SCOPED_TRACE(early.title);
        load_office_desktop();
        fake_platform().console_is_own = true;
        fake_platform().socket_start_error = early.socket_start_error;
        StandardInput input("\nnext");
        const ProgramRun run = run_program(early.arguments, "1");
        EXPECT_EQ(run.status, early.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("Press Enter"), std::string::npos) << run.err;
        EXPECT_EQ(input.rest(), "\nnext");
    }
}

}  // namespace
