// JSON types used across the program.
//
// `Json` is what we read: nlohmann's default object keeps keys in ascending byte order and a
// repeated key keeps its last value, which is the reading order the command decoders rely on.
// `OJson` is what we write: records answer their keys in declaration order.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarnik {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Describes a value the way decoding failures name what they found:
// null, boolean `true`, integer `5`, floating point `2.5`, string "12", sequence, map.
std::string describe_json(const Json& v);

// How deep a call's JSON text may nest its arrays and objects, and the answer to one that
// nests deeper. The transports refuse such a text before it is parsed.
inline constexpr std::size_t kMaxCallNesting = 128;
inline constexpr const char* kTooDeepText = "Geçersiz çağrı: argümanlar en fazla 128 düzey iç içe olabilir.";
// True when the text opens more than `limit` arrays and objects inside one another (brackets
// inside strings do not count). A single pass without recursion.
bool json_nesting_exceeds(std::string_view text, std::size_t limit = kMaxCallNesting);

// Writes a value as compact JSON text, without recursion, from the pieces below; invalid
// UTF-8 is replaced rather than thrown on.
std::string dump_json(const OJson& v);
std::string dump_json(const Json& v);

// The pieces of dump_json's text, for writers that build an answer without a value tree; each
// writes exactly the bytes dump_json writes for that value.
// A string: no ASCII escaping, invalid UTF-8 replaced.
void append_json_string(std::string& out, std::string_view s);
// A number, the one way the program writes a double, in answers and in error texts: the
// shortest decimal form that reads back as the same value, ".0" after a whole value (18.0),
// plain up to 16 digits before the point and down to 0.0001, else an exponent written short
// (1e21, 2.5e-8); null for NaN and the infinities.
void append_json_number(std::string& out, double d);

// The same into a buffer with room: a string needs json_string_room(s.size()) bytes, a number
// kJsonNumberRoom. Answer the end of what they wrote; put_json_string answers nullptr, having
// written nothing that counts, for text that is not well-formed UTF-8 (append_json_string
// writes that one).
constexpr size_t json_string_room(size_t n) { return 6 * n + 2; }
constexpr size_t kJsonNumberRoom = 64;
char* put_json_string(char* p, std::string_view s);
char* put_json_number(char* p, double d);

}  // namespace tarnik
