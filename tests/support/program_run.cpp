/*
 * Runs the program in-process. load_machine resets the fake platform and fills it with one
 * machine. run_program then resets the driver state, sets or clears the verbosity variable and
 * calls run_tarnquist with an argv built from the arguments. It returns the exit status with
 * everything written to both streams.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"
#include "fake_platform.h"

ProgramRun run_program(const std::vector<std::string>& args, const char* verbose)
{
    reset_driver_state();
    if (verbose != nullptr) {
        setenv("TARNQUIST_VERBOSE", verbose, 1);
    } else {
        unsetenv("TARNQUIST_VERBOSE");
    }
    // A writable copy that must outlive the call, since argv points into its strings and ends with
    // the null entry.
    std::vector<std::string> storage = args;
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_tarnquist(static_cast<int>(storage.size()), argv.data());
    // Flushed before collecting, so that output still buffered by stdio is part of the captured
    // text.
    std::fflush(stdout);
    std::fflush(stderr);
    ProgramRun run{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    unsetenv("TARNQUIST_VERBOSE");
    return run;
}

std::vector<unsigned char> parse_address(const char* text)
{
    std::vector<unsigned char> bytes;
    while (*text != '\0') {
        char* end = nullptr;
        bytes.push_back(static_cast<unsigned char>(std::strtoul(text, &end, 16)));
        text = *end == ':' ? end + 1 : end;
    }
    return bytes;
}

void load_machine(const char* user, unsigned processor_value, const std::vector<MachineAdapter>& adapters,
                  const char* serial)
{
    reset_fake_platform();
    FakePlatform& machine = fake_platform();
    machine.user_name = user;
    set_processor_value(processor_value);
    for (const MachineAdapter& adapter : adapters) {
        FakeAdapter fake;
        fake.type = adapter.type;
        fake.address = parse_address(adapter.address);
        fake.description = adapter.description;
        machine.adapters.push_back(fake);
    }
    set_disk_serial(serial);
}
