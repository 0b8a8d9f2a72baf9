// JSON types used across the program.
//
// `Json` is what we read: nlohmann's default object keeps keys in ascending byte order and a
// repeated key keeps its last value, which is the reading order the command decoders rely on.
// `OJson` is what we write: records answer their keys in declaration order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarnik {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Describes a value the way decoding failures name what they found:
// null, boolean `true`, integer `5`, floating point `2.5`, string "12", sequence, map.
std::string describe_json(const Json& v);

// Writes a value as compact JSON text; invalid UTF-8 is replaced rather than thrown on.
std::string dump_json(const OJson& v);
std::string dump_json(const Json& v);

}  // namespace tarnik
