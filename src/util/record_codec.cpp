#include "util/record_codec.h"

#include <charconv>
#include <limits>

namespace tarnik::codec {

std::string invalid_type(const Json& found, std::string_view expected) {
  std::string t = "invalid type: ";
  t += describe_json(found);
  t += ", expected ";
  t += expected;
  return t;
}

namespace {

std::string struct_name(const RecordDesc& d) { return std::string("struct ") + d.name; }

std::optional<std::string> read_value(const FieldDesc& f, void* rec, const Json& v) {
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
    case Kind::I32: {
      constexpr auto lo = std::numeric_limits<std::int32_t>::min();
      constexpr auto hi = std::numeric_limits<std::int32_t>::max();
      if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(hi))
          return "invalid value: integer `" + std::to_string(n) + "`, expected i32";
        *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(n);
        return std::nullopt;
      }
      if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < lo || n > hi) return "invalid value: integer `" + std::to_string(n) + "`, expected i32";
        *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(n);
        return std::nullopt;
      }
      return invalid_type(v, "i32");
    }
    case Kind::Bool:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      *static_cast<bool*>(slot) = v.get<bool>();
      return std::nullopt;
    case Kind::List:
      return f.read_list(slot, v);
  }
  return std::nullopt;
}

std::optional<std::string> decode_array(const RecordDesc& d, void* rec, const Json& a) {
  const size_t n = a.size();
  size_t i = 0;
  for (size_t pos = 0; pos < d.fields.size(); ++pos) {
    const FieldDesc& f = d.fields[pos];
    if (i < n) {
      if (auto fail = read_value(f, rec, a[i])) return fail;
      ++i;
    } else if (!f.defaulted) {
      return "invalid length " + std::to_string(pos) + ", expected " + struct_name(d) + " with " +
             std::to_string(d.fields.size()) + " elements";
    }
  }
  if (i < n) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
  return std::nullopt;
}

}  // namespace

ObjectReader::ObjectReader(const RecordDesc& d, void* rec)
    : d_(d), rec_(rec), seen_(d.fields.size(), false) {}

std::optional<std::string> ObjectReader::member(std::string_view key, const Json& value) {
  for (size_t i = 0; i < d_.fields.size(); ++i) {
    if (key != d_.fields[i].key) continue;
    if (seen_[i]) return "duplicate field `" + std::string(key) + "`";
    if (auto fail = read_value(d_.fields[i], rec_, value)) return fail;
    seen_[i] = true;
    return std::nullopt;
  }
  return std::nullopt;  // no such field: skipped unexamined
}

std::optional<std::string> ObjectReader::finish() {
  for (size_t i = 0; i < d_.fields.size(); ++i) {
    const FieldDesc& f = d_.fields[i];
    if (seen_[i] || f.defaulted) continue;
    if (f.kind == Kind::OptText) {
      static_cast<std::optional<std::string>*>(f.slot(rec_))->reset();
      continue;
    }
    return "missing field `" + std::string(f.key) + "`";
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
  for (const FieldDesc& f : d.fields) {
    const void* slot = f.cslot(rec);
    switch (f.kind) {
      case Kind::Text:
        o[f.key] = *static_cast<const std::string*>(slot);
        break;
      case Kind::OptText: {
        const auto& v = *static_cast<const std::optional<std::string>*>(slot);
        o[f.key] = v ? OJson(*v) : OJson(nullptr);
        break;
      }
      case Kind::F64:
        o[f.key] = *static_cast<const double*>(slot);
        break;
      case Kind::I32:
        o[f.key] = *static_cast<const std::int32_t*>(slot);
        break;
      case Kind::Bool:
        o[f.key] = *static_cast<const bool*>(slot);
        break;
      case Kind::List:
        o[f.key] = f.write_list(slot);
        break;
    }
  }
  return o;
}

void encode_text_from(const RecordDesc& d, const void* rec, std::string& out) {
  out += '{';
  bool first = true;
  for (const FieldDesc& f : d.fields) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, f.key);
    out += ':';
    const void* slot = f.cslot(rec);
    switch (f.kind) {
      case Kind::Text:
        append_json_string(out, *static_cast<const std::string*>(slot));
        break;
      case Kind::OptText: {
        const auto& v = *static_cast<const std::optional<std::string>*>(slot);
        if (v) {
          append_json_string(out, *v);
        } else {
          out += "null";
        }
        break;
      }
      case Kind::F64:
        append_json_number(out, *static_cast<const double*>(slot));
        break;
      case Kind::I32: {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const std::int32_t*>(slot));
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        break;
      }
      case Kind::Bool:
        out += *static_cast<const bool*>(slot) ? "true" : "false";
        break;
      case Kind::List:
        f.write_list_text(slot, out);
        break;
    }
  }
  out += '}';
}

}  // namespace tarnik::codec
