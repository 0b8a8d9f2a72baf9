// The 40x30 mm shelf label as a TSPL program in Windows-1254.
#pragma once

#include <string>

#include "db/records.h"

namespace tarnik::hardware {

std::string build_label(const db::Product& product);

}  // namespace tarnik::hardware
