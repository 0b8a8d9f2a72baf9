#include "util/record_codec.h"

#include <charconv>
#include <cmath>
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

}  // namespace tarnik::codec

namespace tarnik::codec {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i] (a byte >= 0x80), or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  const unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) && cont(at(3)) ? 4 : 0;
  }
  return 0;
}

// The string as the JSON writer escapes it (no ASCII escaping, invalid UTF-8 replaced). Text
// that is not well-formed UTF-8 goes through the writer itself, whose replacement rules are
// not worth copying.
void put_string(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = utf8_sequence(s, i);
      if (n == 0) {
        out.resize(start);
        out += dump_json(OJson(std::string(s)));
        return;
      }
      i += n;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void put_double(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  // The writer's own shortest round-trip form ("12.0", "0.1", "1e+21").
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, static_cast<size_t>(end - buf));
}

}  // namespace

void encode_text_from(const RecordDesc& d, const void* rec, std::string& out) {
  out += '{';
  bool first = true;
  for (const FieldDesc& f : d.fields) {
    if (!first) out += ',';
    first = false;
    put_string(out, f.key);
    out += ':';
    const void* slot = f.cslot(rec);
    switch (f.kind) {
      case Kind::Text:
        put_string(out, *static_cast<const std::string*>(slot));
        break;
      case Kind::OptText: {
        const auto& v = *static_cast<const std::optional<std::string>*>(slot);
        if (v) {
          put_string(out, *v);
        } else {
          out += "null";
        }
        break;
      }
      case Kind::F64:
        put_double(out, *static_cast<const double*>(slot));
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
