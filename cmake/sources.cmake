# The project's sources, part by part. Paths are absolute, so that any folder's targets (the
# tests', the fuzz targets') can name them.

# The processor's architecture picks the few files that only it compiles: the cipher's hardware
# path and the Linux layer's processor read.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TARNQUIST_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(TARNQUIST_ARCH aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" AND WIN32)
  # The library for 32-bit Windows processes (the windows32 preset).
  set(TARNQUIST_ARCH i686)
else()
  message(FATAL_ERROR "tarnquist builds for x86-64 and aarch64 (and 32-bit x86 Windows), not for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
# The cipher's hardware path: CPUID, AES-NI, SSSE3 and SSE4.1 are the same instructions in 32-bit
# mode, so 32-bit x86 compiles x86-64's file, and computes the same identifier with it.
set(TARNQUIST_CIPHER_ARCH ${TARNQUIST_ARCH})
if(TARNQUIST_ARCH STREQUAL "i686")
  set(TARNQUIST_CIPHER_ARCH x86_64)
endif()

# The identifier's format, which tarnquist-check needs alone.
set(TARNQUIST_FORMAT_SOURCES
  src/format/identifier.cpp
  src/format/value_format.cpp
  src/format/verdict.cpp
  src/scramble/base64.cpp)

# The core: the same code on every platform.
set(TARNQUIST_CORE_SOURCES
  src/diag/diagnostic.cpp
  src/driver/driver.cpp
  src/identity/adapter_list.cpp
  src/identity/digest.cpp
  src/identity/dispatcher.cpp
  src/identity/entry_list.cpp
  src/identity/filtered_adapter_list.cpp
  src/identity/host_composite.cpp
  src/identity/trace.cpp
  # The processor's identification, asked once per process: common code over the seam.
  src/platform/processor.cpp
  # What one computation read and decided, and the report made of it.
  src/report/json_writer.cpp
  src/report/record.cpp
  src/report/report.cpp
  # Receipts of the components, their comparison, and the identifier per vendor.
  src/receipt/app_id.cpp
  src/receipt/base64url.cpp
  src/receipt/receipt.cpp
  src/scramble/cfb8.cpp
  # The keyed digests of receipts and per-vendor identifiers.
  src/scramble/hmac.cpp
  src/scramble/rijndael.cpp
  src/scramble/${TARNQUIST_CIPHER_ARCH}/rijndael_hardware.cpp
  src/scramble/sha256.cpp)

# The library's C interface over the core.
set(TARNQUIST_INTERFACE_SOURCES src/lib/tarnquist.cpp)

# The command-line program's own parts, never in the library.
set(TARNQUIST_PROGRAM_SOURCES
  src/driver/console_wait.cpp
  src/driver/options.cpp
  src/driver/program.cpp
  src/diag/standard_error.cpp
  src/diag/verbosity.cpp)

# The library's silent stand-ins for the program's standard error writer and the C++ runtime's
# terminate message.
set(TARNQUIST_LIBRARY_ONLY_SOURCES
  src/lib/quiet_streams.cpp
  src/lib/quiet_terminate.cpp)

# The platform layer of the system built for; its program file asks for the console, which
# only the program does. Every system's layer takes the rules of the environment's evidence
# (what a hypervisor signature or a firmware string says), which only the layers call.
if(WIN32)
  set(TARNQUIST_PLATFORM_DIR src/platform/windows)
  set(TARNQUIST_PLATFORM_SOURCES
    src/platform/environment_rules.cpp
    src/platform/windows/library_lock.cpp
    src/platform/windows/platform_windows.cpp
    src/platform/windows/windows_environment.cpp)
  set(TARNQUIST_PLATFORM_PROGRAM_SOURCES src/platform/windows/program_windows.cpp)
else()
  set(TARNQUIST_PLATFORM_DIR src/platform/linux)
  set(TARNQUIST_PLATFORM_SOURCES
    src/platform/environment_rules.cpp
    src/platform/linux/adapter_rules.cpp
    src/platform/linux/disk_rules.cpp
    src/platform/linux/disk_walker.cpp
    src/platform/linux/library_lock.cpp
    src/platform/linux/linux_adapters.cpp
    src/platform/linux/linux_disk.cpp
    src/platform/linux/linux_environment.cpp
    src/platform/linux/linux_error_texts.cpp
    src/platform/linux/linux_interface_files.cpp
    src/platform/linux/linux_interface_names.cpp
    src/platform/linux/linux_netlink.cpp
    src/platform/linux/linux_processor.cpp
    src/platform/linux/linux_sysfs.cpp
    src/platform/linux/platform_linux.cpp
    src/platform/linux/root_device.cpp
    src/platform/linux/${TARNQUIST_ARCH}/processor_${TARNQUIST_ARCH}.cpp)
  set(TARNQUIST_PLATFORM_PROGRAM_SOURCES src/platform/linux/program_linux.cpp)
endif()

foreach(part FORMAT CORE INTERFACE PROGRAM LIBRARY_ONLY PLATFORM PLATFORM_PROGRAM)
  list(TRANSFORM TARNQUIST_${part}_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
endforeach()
