// Field tables of the three records, shared by the value reader, the text reader and the
// writer. Private to this folder.
//
// Each record lists its fields in declaration order with the key, the presence rule and a
// member pointer. The member's C++ type is its reading kind: an optional accepts null, every
// other kind refuses it. Defaulted fields take their value from the record's own initialiser.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_settings/app_settings.h"

namespace tarnik::settings_detail {

enum class Presence { Required, Optional, Defaulted };

// A pointer to one field of a record being read or written.
using FieldRef = std::variant<std::string*, std::optional<std::string>*, bool*, double*, std::uint16_t*,
                              std::optional<std::uint16_t>*, std::uint32_t*, std::optional<std::uint32_t>*,
                              std::vector<std::string>*, std::vector<BackupConfig>*, std::optional<Json>*>;

template <class R>
using MemberRef = std::variant<std::string R::*, std::optional<std::string> R::*, bool R::*, double R::*,
                               std::uint16_t R::*, std::optional<std::uint16_t> R::*, std::uint32_t R::*,
                               std::optional<std::uint32_t> R::*, std::vector<std::string> R::*,
                               std::vector<BackupConfig> R::*, std::optional<Json> R::*>;

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  MemberRef<R> member;
};

template <class R>
FieldRef bind(R& r, const Field<R>& f) {
  return std::visit([&r](auto m) -> FieldRef { return &(r.*m); }, f.member);
}

// Per-record constants: the name in "struct X" texts and the field table.
template <class R>
struct Record;

template <>
struct Record<AppSettings> {
  static constexpr std::string_view kName = "AppSettings";
  static std::span<const Field<AppSettings>> fields();
};
template <>
struct Record<BackupConfig> {
  static constexpr std::string_view kName = "BackupConfig";
  static std::span<const Field<BackupConfig>> fields();
};
template <>
struct Record<ScaleConfig> {
  static constexpr std::string_view kName = "ScaleConfig";
  static std::span<const Field<ScaleConfig>> fields();
};

// Index (0-based) of the field named `key`, byte for byte.
template <class R>
std::optional<std::size_t> field_index(std::string_view key) {
  auto fs = Record<R>::fields();
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (fs[i].key == key) return i;
  }
  return std::nullopt;
}

// Texts shared by both readers.
std::string expected_text(const FieldRef& ref);
std::string invalid_type(const std::string& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string array_text(std::string_view name, std::size_t n);  // "struct X with N elements"

}  // namespace tarnik::settings_detail
