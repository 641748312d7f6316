#pragma once
// A JSON text written into a buffer of fixed size: objects, arrays, strings (escaped), numbers,
// booleans and null, with the commas placed by the writer. A text that does not fit is not cut:
// the writer goes on counting, so that the caller learns the size needed.

#include <cstddef>
#include <cstdint>

constexpr int JSON_MAX_DEPTH = 16;

struct JsonWriter {
    char* out;
    std::size_t size;
    std::size_t used;  // what the text needs so far, terminator excluded, whether or not it fit
    int depth;
    bool first[JSON_MAX_DEPTH];  // no member written yet at each depth
    bool after_key;
};

void json_begin(JsonWriter* writer, char* out, std::size_t size);
// Whether the whole text fit in the buffer (with its terminator).
bool json_fits(const JsonWriter& writer);

void json_object(JsonWriter* writer);
void json_array(JsonWriter* writer);
void json_end_object(JsonWriter* writer);
void json_end_array(JsonWriter* writer);
void json_key(JsonWriter* writer, const char* key);
// A string of bytes: printable ASCII as it is, '"' and '\\' escaped, any other byte as \u00XX,
// so that the text is ASCII and valid UTF-8 whatever it is given.
void json_string(JsonWriter* writer, const char* text);
void json_number(JsonWriter* writer, long long value);
void json_bool(JsonWriter* writer, bool value);
void json_null(JsonWriter* writer);

// A member: key and value in one call.
void json_member(JsonWriter* writer, const char* key, const char* text);
void json_member(JsonWriter* writer, const char* key, long long value);
void json_member_bool(JsonWriter* writer, const char* key, bool value);
