// Reading the records from a parsed JSON value.
//
// A parsed object holds each key once and presents its members in ascending byte order, so
// the first faulty member in that order is the one reported; a missing required key only
// counts once every member has been read. Errors carry no position.
#include <algorithm>
#include <limits>
#include <utility>

#include "app_settings/record_fields.h"

namespace tarnik {

namespace settings_detail {
namespace {

struct Fail {
  std::string text;
};

[[noreturn]] void type_fail(const Json& found, std::string_view expected) {
  throw Fail{invalid_type(describe_json(found), expected)};
}

template <class R>
R read_record(const Json& v);

template <class U>
U read_unsigned(const Json& v, std::string_view expected) {
  constexpr std::uint64_t kMax = std::numeric_limits<U>::max();
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > kMax)
      throw Fail{"invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected)};
    return static_cast<U>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > kMax) {
      throw Fail{"invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected)};
    }
    return static_cast<U>(n);
  }
  type_fail(v, expected);
}

std::string read_string(const Json& v) {
  if (!v.is_string()) type_fail(v, "a string");
  return v.get<std::string>();
}

struct ValueReader {
  const Json& v;

  void operator()(std::string* p) const { *p = read_string(v); }
  void operator()(std::optional<std::string>* p) const {
    if (v.is_null()) {
      p->reset();
    } else {
      *p = read_string(v);
    }
  }
  void operator()(bool* p) const {
    if (!v.is_boolean()) type_fail(v, "a boolean");
    *p = v.get<bool>();
  }
  void operator()(double* p) const {
    if (!v.is_number()) type_fail(v, "f64");
    *p = v.get<double>();
  }
  void operator()(std::uint16_t* p) const { *p = read_unsigned<std::uint16_t>(v, "u16"); }
  void operator()(std::optional<std::uint16_t>* p) const {
    if (v.is_null()) {
      p->reset();
    } else {
      *p = read_unsigned<std::uint16_t>(v, "u16");
    }
  }
  void operator()(std::uint32_t* p) const { *p = read_unsigned<std::uint32_t>(v, "u32"); }
  void operator()(std::optional<std::uint32_t>* p) const {
    if (v.is_null()) {
      p->reset();
    } else {
      *p = read_unsigned<std::uint32_t>(v, "u32");
    }
  }
  void operator()(std::vector<std::string>* p) const {
    if (!v.is_array()) type_fail(v, "a sequence");
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(read_string(e));
    *p = std::move(out);
  }
  void operator()(std::vector<BackupConfig>* p) const {
    if (!v.is_array()) type_fail(v, "a sequence");
    std::vector<BackupConfig> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(read_record<BackupConfig>(e));
    *p = std::move(out);
  }
  void operator()(std::optional<Json>* p) const {
    if (v.is_null()) {
      p->reset();
    } else {
      // The stored text is read with a nesting budget; a value deeper than it allows would
      // be saved and then make every later read of the settings fail.
      if (nesting(v) > kMaxValueNesting) throw Fail{"recursion limit exceeded"};
      *p = v;
    }
  }

  // Levels of arrays and objects a field's value may open in the stored text, where the
  // record itself takes one of the 127.
  static constexpr std::size_t kMaxValueNesting = 126;

  static std::size_t nesting(const Json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
      auto [j, depth] = todo.back();
      todo.pop_back();
      if (!j->is_structured()) continue;
      deepest = std::max(deepest, depth + 1);
      if (deepest > kMaxValueNesting) break;
      for (const auto& e : *j) todo.emplace_back(&e, depth + 1);
    }
    return deepest;
  }
};

template <class R>
R read_record(const Json& v) {
  auto fields = Record<R>::fields();
  const std::size_t n = fields.size();
  R rec;
  if (v.is_object()) {
    std::vector<bool> seen(n, false);
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto idx = field_index<R>(it.key());
      if (!idx) continue;  // not a field: its value is not looked at
      if (seen[*idx]) throw Fail{duplicate_field(fields[*idx].key)};
      std::visit(ValueReader{*it}, bind(rec, fields[*idx]));
      seen[*idx] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!seen[i] && fields[i].presence == Presence::Required) throw Fail{missing_field(fields[i].key)};
    }
    return rec;
  }
  if (v.is_array()) {
    const std::size_t have = v.size();
    for (std::size_t i = 0; i < n && i < have; ++i) std::visit(ValueReader{v[i]}, bind(rec, fields[i]));
    if (have < n) {
      throw Fail{"invalid length " + std::to_string(have) + ", expected " + array_text(Record<R>::kName, n)};
    }
    if (have > n) throw Fail{"invalid length " + std::to_string(have) + ", expected fewer elements in array"};
    return rec;
  }
  type_fail(v, "struct " + std::string(Record<R>::kName));
}

template <class R>
Result<R> read_value(const Json& v) {
  try {
    return read_record<R>(v);
  } catch (Fail& f) {
    return err(std::move(f.text));
  }
}

}  // namespace
}  // namespace settings_detail

Result<AppSettings> AppSettings::from_json_value(const Json& v) {
  return settings_detail::read_value<AppSettings>(v);
}
Result<BackupConfig> BackupConfig::from_json(const Json& v) {
  return settings_detail::read_value<BackupConfig>(v);
}
Result<ScaleConfig> ScaleConfig::from_json_value(const Json& v) {
  return settings_detail::read_value<ScaleConfig>(v);
}

}  // namespace tarnik
