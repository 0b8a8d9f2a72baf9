// The JSON forms shared by every record that crosses the command surface, and by the
// settings records (app_settings/), which add their own stream reader over the same tables.
//
// A record is described once, by a table of its fields in declaration order (key, kind, and
// whether an absent key takes the member's default; an optional kind accepts null and reads
// an absent key as none). From that table come:
//   - decoding from a JSON value: an object (members visited in the order the object presents
//     them, which for our Json is ascending byte order; unknown keys skipped unexamined; the
//     first bad value ends decoding; then the first missing required field in declaration
//     order) or an array (one element per field; defaulted fields may run off the end);
//   - encoding as an object with every key in declaration order, none written as null;
//   - reading a result row whose columns follow declaration order (see db/row_reader.h).
// The failure texts are part of the command contract and must not change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace tarnik::codec {

// List: a std::vector of records; TextList: of texts; OptJson: any JSON value held as received.
enum class Kind : std::uint8_t {
  Text,
  OptText,
  F64,
  I32,
  Bool,
  List,
  U16,
  OptU16,
  U32,
  OptU32,
  TextList,
  OptJson
};

constexpr bool is_optional(Kind k) {
  return k == Kind::OptText || k == Kind::OptU16 || k == Kind::OptU32 || k == Kind::OptJson;
}

struct RecordDesc;

struct FieldDesc {
  const char* key;
  Kind kind;
  bool defaulted;  // an absent key (or a missing trailing element) keeps the member's default
  void* (*slot)(void* rec);
  const void* (*cslot)(const void* rec);
  // Lists only: decode a JSON value into the vector / encode the vector.
  std::optional<std::string> (*read_list)(void* vec, const Json& v) = nullptr;
  OJson (*write_list)(const void* vec) = nullptr;
  // Lists only, for readers that build elements themselves: the elements' table, and a new
  // default element at the end of the vector.
  const RecordDesc& (*element)() = nullptr;
  void* (*append)(void* vec) = nullptr;
};

struct RecordDesc {
  const char* name;  // "Product": object form "struct Product", array form "... with N elements"
  std::span<const FieldDesc> fields;
  // Whether the array form may end before trailing defaulted fields (the settings records
  // need every element).
  bool array_fills_defaults = true;
};

// One field's value read from a JSON value into its slot / written as a JSON value. The
// failure texts are those of decode_into.
std::optional<std::string> read_field(const FieldDesc& f, void* rec, const Json& v);
OJson write_field(const FieldDesc& f, const void* rec);

// The readers' failure texts, for readers that meet keys and elements themselves.
std::string missing_field(std::string_view key);    // "missing field `k`"
std::string duplicate_field(std::string_view key);  // "duplicate field `k`"
// "invalid length {n}, expected struct X with N elements"
std::string short_array(const RecordDesc& d, std::size_t n);
// Index of the field whose key equals `key` byte for byte.
std::optional<std::size_t> field_index(const RecordDesc& d, std::string_view key);
// "invalid value: integer `{n}`, expected {expected}": a whole number out of the field's range.
std::string invalid_integer(const std::string& n, std::string_view expected);
// Levels of arrays and objects a held JSON value (OptJson) may open: the stored settings text
// is read back with a budget of 127, the record taking one of them.
inline constexpr std::size_t kMaxHeldNesting = 126;

// Decodes `v` into the record at `rec` (which holds the defaults). Answers the failure text.
std::optional<std::string> decode_into(const RecordDesc& d, void* rec, const Json& v);
OJson encode_from(const RecordDesc& d, const void* rec);

// Reads an object member by member for readers that meet keys themselves (e.g. straight from
// JSON text, in text order): a key met twice fails with "duplicate field `k`".
class ObjectReader {
 public:
  ObjectReader(const RecordDesc& d, void* rec);
  std::optional<std::string> member(std::string_view key, const Json& value);
  // Completes the record: the first absent required field fails with "missing field `k`".
  std::optional<std::string> finish();

 private:
  const RecordDesc& d_;
  void* rec_;
  std::vector<bool> seen_;
};

// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& found, std::string_view expected);

// --- building descriptor tables ---

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
  using element = T;
};

// One entry of a descriptor table: field<&Product::sale_price>("sale_price"). The member's
// type gives the kind: std::string, std::optional<std::string>, double, std::int32_t, bool,
// std::uint16_t, std::uint32_t (each also optional), std::vector<std::string>,
// std::optional<Json>, or std::vector<E> of a record E with its own table.
template <auto M>
constexpr FieldDesc field(const char* key, bool defaulted = false) {
  using R = typename member_traits<decltype(M)>::record;
  using T = typename member_traits<decltype(M)>::type;
  FieldDesc f{key, Kind::Text, defaulted, [](void* r) -> void* { return &(static_cast<R*>(r)->*M); },
              [](const void* r) -> const void* { return &(static_cast<const R*>(r)->*M); }};
  if constexpr (std::is_same_v<T, std::string>) {
    f.kind = Kind::Text;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    f.kind = Kind::OptText;
  } else if constexpr (std::is_same_v<T, double>) {
    f.kind = Kind::F64;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    f.kind = Kind::I32;
  } else if constexpr (std::is_same_v<T, bool>) {
    f.kind = Kind::Bool;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    f.kind = Kind::U16;
  } else if constexpr (std::is_same_v<T, std::optional<std::uint16_t>>) {
    f.kind = Kind::OptU16;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    f.kind = Kind::U32;
  } else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>) {
    f.kind = Kind::OptU32;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    f.kind = Kind::TextList;
  } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
    f.kind = Kind::OptJson;
  } else {
    static_assert(is_vector<T>::value, "unsupported field type");
    using E = typename is_vector<T>::element;
    f.kind = Kind::List;
    f.read_list = [](void* vec, const Json& v) -> std::optional<std::string> {
      if (!v.is_array()) return invalid_type(v, "a sequence");
      auto& out = *static_cast<std::vector<E>*>(vec);
      out.clear();
      out.reserve(v.size());
      for (const auto& e : v) {
        if (!e.is_object() && !e.is_array()) return invalid_type(e, std::string("struct ") + E::desc().name);
        E item{};
        if (auto fail = decode_into(E::desc(), &item, e)) return fail;
        out.push_back(std::move(item));
      }
      return std::nullopt;
    };
    f.write_list = [](const void* vec) -> OJson {
      OJson a = OJson::array();
      for (const auto& e : *static_cast<const std::vector<E>*>(vec)) a.push_back(encode_from(E::desc(), &e));
      return a;
    };
    f.element = []() -> const RecordDesc& { return E::desc(); };
    f.append = [](void* vec) -> void* { return &static_cast<std::vector<E>*>(vec)->emplace_back(); };
  }
  return f;
}

template <class R>
Result<R> decode(const Json& v) {
  R r{};
  if (auto fail = decode_into(R::desc(), &r, v)) return err(std::move(*fail));
  return r;
}

template <class R>
OJson encode(const R& r) {
  return encode_from(R::desc(), &r);
}

}  // namespace tarnik::codec
