// The host composite over arbitrary storage answers: any bytes, any length, any serial number
// offset, a missing disk or a failing query. The composite is held against a model: the
// serial number is the terminated text at the offset within the bytes returned (at most 512),
// none when the offset is 0 or outside them or the text has no terminator there, and its last
// twelve characters close the list.
#include <cstring>
#include <string>

#include "diag/diagnostic.h"
#include "fake_platform.h"
#include "fuzz_support.h"
#include "identity/dispatcher.h"
#include "identity/producers.h"

namespace {

constexpr std::size_t ANSWER_SIZE = 512;
constexpr std::size_t OFFSET_POSITION = 24;

bool model_serial_tail(const std::string& answer, std::string* tail)
{
    const std::size_t returned = answer.size() < ANSWER_SIZE ? answer.size() : ANSWER_SIZE;
    if (returned < OFFSET_POSITION + 4) {
        return false;
    }
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        offset |= static_cast<std::uint32_t>(static_cast<unsigned char>(answer[OFFSET_POSITION + i])) << (8 * i);
    }
    if (offset == 0 || offset >= returned) {
        return false;
    }
    const std::size_t end = answer.find('\0', offset);
    if (end == std::string::npos || end >= returned) {
        return false;
    }
    const std::string serial = answer.substr(offset, end - offset);
    *tail = serial.size() > 12 ? serial.substr(serial.size() - 12) : serial;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    reset_fake_platform();
    FakePlatform& m = fake_platform();
    const std::uint8_t flags = input.byte();
    m.disk_missing = (flags & 1U) != 0;
    m.storage_fails = (flags & 2U) != 0;
    diagnostic_level = (flags & 4U) != 0 ? 1 : 0;
    // Most inputs place a small offset of their own, so that the serial is found often.
    const bool place_offset = (flags & 8U) == 0;
    const std::uint32_t offset = place_offset ? input.byte() + 28U * ((flags >> 4) & 1U) : 0;
    const std::string answer_bytes = input.rest();
    m.storage_answer.assign(answer_bytes.begin(), answer_bytes.end());
    if (place_offset && m.storage_answer.size() >= OFFSET_POSITION + 4) {
        for (std::size_t i = 0; i < 4; ++i) {
            m.storage_answer[OFFSET_POSITION + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        }
    }
    const std::string answer(m.storage_answer.begin(), m.storage_answer.end());
    reset_identity_sources();

    std::string tail;
    const bool readable = !m.disk_missing && !m.storage_fails && model_serial_tail(answer, &tail);
    // The fake machine's user "tester" and processor value 0.
    const std::string expected = readable ? "03" + model_user_entry(true, "tester") + model_processor_entry(0) + tail
                                          : "(null)";
    quiet_begin();
    const char* composite = build_host_composite();
    quiet_end();
    fuzz_expect_equal("host composite", composite == nullptr ? "(null)" : composite, expected);
    if (m.disk_opens != 1 || m.disk_closes != (m.disk_missing ? 0 : 1)) {
        fuzz_failure("disk opened and closed", std::to_string(m.disk_opens), std::to_string(m.disk_closes));
    }

    // The dispatcher's source text: twelve hexadecimal digits, or empty without a serial.
    const IdentityRequest request{SOURCE_HOST, 0, IDREQ_BY_SOURCE};
    quiet_begin();
    const std::string text = query_identity_source(&request);
    quiet_end();
    const bool hex = text.size() == 12 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    if (readable ? !hex : !text.empty()) {
        fuzz_failure("host source text", text, readable ? "twelve hexadecimal digits" : "empty");
    }
    return 0;
}
