#include "scramble/base64.h"

#include <cstdint>

namespace {

// RFC 4648, section 4: the 6-bit value v is written as ALPHABET[v].
//
//   Value Encoding  Value Encoding  Value Encoding  Value Encoding
//       0 A            17 R            34 i            51 z
//       1 B            18 S            35 j            52 0
//       2 C            19 T            36 k            53 1
//       3 D            20 U            37 l            54 2
//       4 E            21 V            38 m            55 3
//       5 F            22 W            39 n            56 4
//       6 G            23 X            40 o            57 5
//       7 H            24 Y            41 p            58 6
//       8 I            25 Z            42 q            59 7
//       9 J            26 a            43 r            60 8
//      10 K            27 b            44 s            61 9
//      11 L            28 c            45 t            62 +
//      12 M            29 d            46 u            63 /
//      13 N            30 e            47 v
//      14 O            31 f            48 w         (pad) =
//      15 P            32 g            49 x
//      16 Q            33 h            50 y
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PAD = '=';
constexpr char LINE_END = '\n';
constexpr std::int64_t LINE_LENGTH = 72;  // 18 groups of 4; neither MIME's 76 nor PEM's 64

static_assert(sizeof ALPHABET == 65 && ALPHABET[0] == 'A' && ALPHABET[26] == 'a' && ALPHABET[52] == '0' &&
              ALPHABET[62] == '+' && ALPHABET[63] == '/');

constexpr char symbol(unsigned value) { return ALPHABET[value & 0x3FU]; }

}  // namespace

char* base64_encode(char* output, const std::uint8_t* input, std::uint64_t* output_length, std::int64_t count)
{
    if (output == nullptr) {
        return nullptr;
    }
    char* out = output;
    std::int64_t line = 0;
    std::int64_t remaining = count;

    // Each group of 24 input bits becomes four characters of 6 bits each, first bit first.
    while (remaining >= 3) {
        const unsigned b0 = input[0];
        const unsigned b1 = input[1];
        const unsigned b2 = input[2];
        input += 3;
        remaining -= 3;
        *out++ = symbol(b0 >> 2);
        *out++ = symbol(((b0 & 0x03U) << 4) | (b1 >> 4));
        *out++ = symbol(((b1 & 0x0FU) << 2) | (b2 >> 6));
        *out++ = symbol(b2);
        line += 4;
        if (line == LINE_LENGTH) {
            *out++ = LINE_END;
            line = 0;
        }
    }

    // The final quantum, RFC 4648 section 4:
    //   (1) a multiple of 24 bits: nothing more is written;
    //   (2) exactly 8 bits: two characters, the second with four zero bits appended, then "==";
    //   (3) exactly 16 bits: three characters, the third with two zero bits appended, then "=".
    // This group is counted without breaking the line: the line end below closes it.
    if (remaining == 1) {
        const unsigned b0 = input[0];
        *out++ = symbol(b0 >> 2);
        *out++ = symbol((b0 & 0x03U) << 4);
        *out++ = PAD;
        *out++ = PAD;
        line += 4;
    } else if (remaining == 2) {
        const unsigned b0 = input[0];
        const unsigned b1 = input[1];
        *out++ = symbol(b0 >> 2);
        *out++ = symbol(((b0 & 0x03U) << 4) | (b1 >> 4));
        *out++ = symbol((b1 & 0x0FU) << 2);
        *out++ = PAD;
        line += 4;
    }

    if (line != 0) {
        *out++ = LINE_END;
    }
    *out = '\0';
    if (output_length != nullptr) {
        *output_length = static_cast<std::uint64_t>(out - output);
    }
    return output;
}
