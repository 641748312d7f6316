/*
 * Builds a JSON text in a caller's fixed buffer through a JsonWriter that all the json_ functions
 * share. Every character goes through put, which writes it only while it and a terminator still
 * fit but always advances used. The buffer therefore holds a terminated prefix, and used ends as
 * the size the whole text needs. Commas come from before_value, which reads the per-depth first
 * flags and the after_key flag. Callers must call json_begin first and pair each json_object or
 * json_array with its end.
 */
#include "report/json_writer.h"

#include <cstdio>
#include <cstring>

namespace {

void put(JsonWriter* writer, char c)
{
    // The terminator is rewritten after each character, so the buffer is a C string at every step.
    // Once one character misses, used only grows and no later one fits: with size 4, three
    // characters land, the fourth leaves used at 4, and json_fits returns false.
    if (writer->used + 1 < writer->size) {
        writer->out[writer->used] = c;
        writer->out[writer->used + 1] = '\0';
    }
    ++writer->used;
}

void put_text(JsonWriter* writer, const char* text)
{
    for (; *text != '\0'; ++text) {
        put(writer, *text);
    }
}

// The comma before a value or a key, where one is due.
void before_value(JsonWriter* writer)
{
    // A value right after a key takes no comma, since json_key already wrote the colon.
    if (writer->after_key) {
        writer->after_key = false;
        return;
    }
    // At depth 0 there is no enclosing container, so a top-level value never takes a comma.
    if (writer->depth > 0) {
        if (!writer->first[writer->depth - 1]) {
            put(writer, ',');
        }
        writer->first[writer->depth - 1] = false;
    }
}

void open(JsonWriter* writer, char c)
{
    before_value(writer);
    put(writer, c);
    if (writer->depth < JSON_MAX_DEPTH) {
        writer->first[writer->depth] = true;
    }
    ++writer->depth;
}

void close(JsonWriter* writer, char c)
{
    --writer->depth;
    put(writer, c);
}

}  // namespace

void json_begin(JsonWriter* writer, char* out, std::size_t size)
{
    *writer = JsonWriter{};
    writer->out = out;
    writer->size = size;
    if (size > 0) {
        out[0] = '\0';
    }
}

bool json_fits(const JsonWriter& writer) { return writer.used < writer.size; }

void json_object(JsonWriter* writer) { open(writer, '{'); }
void json_array(JsonWriter* writer) { open(writer, '['); }
void json_end_object(JsonWriter* writer) { close(writer, '}'); }
void json_end_array(JsonWriter* writer) { close(writer, ']'); }

void json_key(JsonWriter* writer, const char* key)
{
    before_value(writer);
    put(writer, '"');
    put_text(writer, key);
    put(writer, '"');
    put(writer, ':');
    writer->after_key = true;
}

void json_string(JsonWriter* writer, const char* text)
{
    before_value(writer);
    put(writer, '"');
    for (const char* at = text != nullptr ? text : ""; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == '"' || byte == '\\') {
            put(writer, '\\');
            put(writer, static_cast<char>(byte));
        } else if (byte >= 0x20 && byte <= 0x7E) {
            put(writer, static_cast<char>(byte));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
            put_text(writer, escaped);
        }
    }
    put(writer, '"');
}

void json_number(JsonWriter* writer, long long value)
{
    before_value(writer);
    // Written digit by digit: the C runtimes differ in how they take a long long.
    char digits[24];
    std::size_t at = sizeof digits - 1;
    digits[at] = '\0';
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also handles the lowest long long, whose magnitude no long
    // long can hold. For -42 the magnitude is 42, stored as "2", then "4", then the sign, and read
    // from at as "-42". The 24 bytes hold 20 digits, a sign and the terminator.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        digits[--at] = '-';
    }
    put_text(writer, digits + at);
}

void json_bool(JsonWriter* writer, bool value)
{
    before_value(writer);
    put_text(writer, value ? "true" : "false");
}

void json_null(JsonWriter* writer)
{
    before_value(writer);
    put_text(writer, "null");
}

void json_member(JsonWriter* writer, const char* key, const char* text)
{
    json_key(writer, key);
    json_string(writer, text);
}

void json_member(JsonWriter* writer, const char* key, long long value)
{
    json_key(writer, key);
    json_number(writer, value);
}

void json_member_bool(JsonWriter* writer, const char* key, bool value)
{
    json_key(writer, key);
    json_bool(writer, value);
}
