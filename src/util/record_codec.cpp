/*
 * Moves values between JSON and records by walking a table of field descriptors instead of naming
 * the record's type. decode_into hands an array to decode_array and an object to an ObjectReader;
 * both store values through read_field, which casts the slot pointer by the field's kind.
 * encode_from goes the other way through write_field. A reader answers nullopt for success or else
 * the failure text, which is passed straight up. Fields stored before a failure stay changed, so a
 * record is complete only once decoding has answered nullopt.
 */
#include "util/record_codec.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace tarnik::codec {

std::string invalid_type(const Json& found, std::string_view expected) {
  std::string t = "invalid type: ";
  t += describe_json(found);
  t += ", expected ";
  t += expected;
  return t;
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string short_array(const RecordDesc& d, std::size_t n) {
  return "invalid length " + std::to_string(n) + ", expected struct " + d.name + " with " +
         std::to_string(d.fields.size()) + " elements";
}

std::optional<std::size_t> field_index(const RecordDesc& d, std::string_view key) {
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (key == d.fields[i].key) return i;
  }
  return std::nullopt;
}

std::string invalid_integer(const std::string& n, std::string_view expected) {
  return "invalid value: integer `" + n + "`, expected " + std::string(expected);
}

namespace {

std::string struct_name(const RecordDesc& d) { return std::string("struct ") + d.name; }

template <class T>
std::optional<std::string> read_integer(const Json& v, T& out, std::string_view expected) {
  // The unsigned test comes first because is_number_integer is also true for unsigned values, and
  // one above the int64 range would turn negative if read as int64. The range is checked in 64
  // bits before narrowing: 70000 for a u16 exceeds 65535 and fails instead of becoming 4464.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return invalid_integer(std::to_string(n), expected);
    out = static_cast<T>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // For an unsigned T the minimum is 0, so -1 fails here with the range text.
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return invalid_integer(std::to_string(n), expected);
    out = static_cast<T>(n);
    return std::nullopt;
  }
  // A number with a fraction part lands here too: 3.0 is a float to the JSON library and is not
  // converted.
  return invalid_type(v, expected);
}

template <class T>
std::optional<std::string> read_optional_integer(const Json& v, std::optional<T>& out,
                                                 std::string_view expected) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  // emplace engages the optional with 0 before the read, so after a failure it holds 0, not none.
  return read_integer(v, out.emplace(), expected);
}

// Counts levels with its own stack, not by recursion, so deep input cannot exhaust the call stack
// here. A scalar gives 0, [] gives 1 and [[1]] gives 2.
std::size_t nesting(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [j, depth] = todo.back();
    todo.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    // Past the limit the exact depth no longer matters; the answer is then 127, enough for the
    // caller's comparison.
    if (deepest > kMaxHeldNesting) break;
    for (const auto& e : *j) todo.emplace_back(&e, depth + 1);
  }
  return deepest;
}

template <class T>
OJson optional_value(const std::optional<T>& v) {
  return v ? OJson(*v) : OJson(nullptr);
}

// The cases must match is_optional, by which finish() picks the fields to send here; another kind
// is left as it is.
void reset_optional(const FieldDesc& f, void* rec) {
  void* slot = f.slot(rec);
  switch (f.kind) {
    case Kind::OptText:
      static_cast<std::optional<std::string>*>(slot)->reset();
      break;
    case Kind::OptU16:
      static_cast<std::optional<std::uint16_t>*>(slot)->reset();
      break;
    case Kind::OptU32:
      static_cast<std::optional<std::uint32_t>*>(slot)->reset();
      break;
    case Kind::OptJson:
      static_cast<std::optional<Json>*>(slot)->reset();
      break;
    default:
      break;
  }
}

}  // namespace

// The casts hold only while f.kind agrees with the member's real type. field<>() derives the kind
// from that type, and a table entry written by hand must keep the same match.
std::optional<std::string> read_field(const FieldDesc& f, void* rec, const Json& v) {
  void* slot = f.slot(rec);
  switch (f.kind) {
    case Kind::Text:
      if (!v.is_string()) return invalid_type(v, "a string");
      *static_cast<std::string*>(slot) = v.get<std::string>();
      return std::nullopt;
    case Kind::OptText: {
      auto& o = *static_cast<std::optional<std::string>*>(slot);
      if (v.is_null()) {
        o.reset();
        return std::nullopt;
      }
      if (!v.is_string()) return invalid_type(v, "a string");
      o = v.get<std::string>();
      return std::nullopt;
    }
    case Kind::F64:
      if (!v.is_number()) return invalid_type(v, "f64");
      *static_cast<double*>(slot) = v.get<double>();
      return std::nullopt;
    case Kind::I32:
      return read_integer(v, *static_cast<std::int32_t*>(slot), "i32");
    case Kind::Bool:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      *static_cast<bool*>(slot) = v.get<bool>();
      return std::nullopt;
    case Kind::List:
      return f.read_list(slot, v);
    case Kind::U16:
      return read_integer(v, *static_cast<std::uint16_t*>(slot), "u16");
    case Kind::OptU16:
      return read_optional_integer(v, *static_cast<std::optional<std::uint16_t>*>(slot), "u16");
    case Kind::U32:
      return read_integer(v, *static_cast<std::uint32_t*>(slot), "u32");
    case Kind::OptU32:
      return read_optional_integer(v, *static_cast<std::optional<std::uint32_t>*>(slot), "u32");
    case Kind::TextList: {
      if (!v.is_array()) return invalid_type(v, "a sequence");
      // Gathered aside and moved in at the end, so a bad element leaves the old list in place.
      std::vector<std::string> out;
      out.reserve(v.size());
      for (const auto& e : v) {
        if (!e.is_string()) return invalid_type(e, "a string");
        out.push_back(e.get<std::string>());
      }
      *static_cast<std::vector<std::string>*>(slot) = std::move(out);
      return std::nullopt;
    }
    case Kind::OptJson: {
      auto& o = *static_cast<std::optional<Json>*>(slot);
      if (v.is_null()) {
        o.reset();
        return std::nullopt;
      }
      // A value deeper than the stored text can be read back with would be saved and then
      // make every later read of the settings fail.
      if (nesting(v) > kMaxHeldNesting) return "recursion limit exceeded";
      o = v;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Uses the same casts as read_field, under the same rule. An empty optional becomes null, which
// keeps its key in the object.
OJson write_field(const FieldDesc& f, const void* rec) {
  const void* slot = f.cslot(rec);
  switch (f.kind) {
    case Kind::Text:
      return *static_cast<const std::string*>(slot);
    case Kind::OptText:
      return optional_value(*static_cast<const std::optional<std::string>*>(slot));
    case Kind::F64:
      return *static_cast<const double*>(slot);
    case Kind::I32:
      return *static_cast<const std::int32_t*>(slot);
    case Kind::Bool:
      return *static_cast<const bool*>(slot);
    case Kind::List:
      return f.write_list(slot);
    case Kind::U16:
      return *static_cast<const std::uint16_t*>(slot);
    case Kind::OptU16:
      return optional_value(*static_cast<const std::optional<std::uint16_t>*>(slot));
    case Kind::U32:
      return *static_cast<const std::uint32_t*>(slot);
    case Kind::OptU32:
      return optional_value(*static_cast<const std::optional<std::uint32_t>*>(slot));
    case Kind::TextList: {
      OJson a = OJson::array();
      for (const auto& t : *static_cast<const std::vector<std::string>*>(slot)) a.push_back(t);
      return a;
    }
    case Kind::OptJson: {
      // Objects inside are byte-ordered maps, so their members come out in that order.
      const auto& v = *static_cast<const std::optional<Json>*>(slot);
      return v ? OJson(*v) : OJson(nullptr);
    }
  }
  return nullptr;
}

namespace {

std::optional<std::string> decode_array(const RecordDesc& d, void* rec, const Json& a) {
  const size_t n = a.size();
  size_t i = 0;
  for (size_t pos = 0; pos < d.fields.size(); ++pos) {
    const FieldDesc& f = d.fields[pos];
    // While elements remain, i equals pos. With five fields, the last two defaulted, an array of
    // three leaves fields 3 and 4 at their defaults if the record allows that; an array of two
    // fails at pos 2.
    if (i < n) {
      if (auto fail = read_field(f, rec, a[i])) return fail;
      ++i;
    } else if (!f.defaulted || !d.array_fills_defaults) {
      return short_array(d, pos);
    }
  }
  // Checked after the fields, so a bad value is reported before a surplus of elements.
  if (i < n) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
  return std::nullopt;
}

}  // namespace

// Keeps a reference to the table and a bare pointer to the record, so both must outlive the
// reader.
ObjectReader::ObjectReader(const RecordDesc& d, void* rec)
    : d_(d), rec_(rec), seen_(d.fields.size(), false) {}

std::optional<std::string> ObjectReader::member(std::string_view key, const Json& value) {
  const auto i = field_index(d_, key);
  if (!i) return std::nullopt;  // no such field: skipped unexamined
  // Tested before the value is read, so a repeated key fails whatever its value and the first
  // value stays.
  if (seen_[*i]) return duplicate_field(key);
  if (auto fail = read_field(d_.fields[*i], rec_, value)) return fail;
  // Reached for an explicit null as well, so finish() does not treat that optional as absent.
  seen_[*i] = true;
  return std::nullopt;
}

std::optional<std::string> ObjectReader::finish() {
  for (size_t i = 0; i < d_.fields.size(); ++i) {
    const FieldDesc& f = d_.fields[i];
    // Defaulted is tested before optional: an absent optional that is defaulted keeps its default,
    // while one that is not is cleared below even if the record began with a value.
    if (seen_[i] || f.defaulted) continue;
    if (is_optional(f.kind)) {
      reset_optional(f, rec_);
      continue;
    }
    return missing_field(f.key);
  }
  return std::nullopt;
}

std::optional<std::string> decode_into(const RecordDesc& d, void* rec, const Json& v) {
  if (v.is_array()) return decode_array(d, rec, v);
  if (!v.is_object()) return invalid_type(v, struct_name(d));
  ObjectReader r(d, rec);
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (auto fail = r.member(it.key(), it.value())) return fail;
  }
  return r.finish();
}

OJson encode_from(const RecordDesc& d, const void* rec) {
  OJson o = OJson::object();
  for (const FieldDesc& f : d.fields) o[f.key] = write_field(f, rec);
  return o;
}

}  // namespace tarnik::codec
