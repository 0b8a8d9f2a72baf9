// What the two readers and the writer of the settings records share, beside their descriptor
// tables (AppSettings::desc() and friends, in the codec form of util/record_codec.h). Private
// to this folder.
//
// Presence follows the codec: a field of an optional kind accepts null and reads an absent key
// as none; a defaulted field keeps the record's own initialiser when its key is absent (in the
// object form only: the array form needs every element); every other field is required.
#pragma once

#include <string>
#include <string_view>

#include "app_settings/app_settings.h"

namespace tarnik::settings_detail {

// "invalid type: {found}, expected {expected}", `found` already named.
std::string invalid_type(const std::string& found, std::string_view expected);

}  // namespace tarnik::settings_detail
