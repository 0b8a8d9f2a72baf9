// ULIDs: 48 bits of Unix time in milliseconds and 80 random bits, written as 26 characters of
// Crockford's base 32. Texts made in a later millisecond sort after earlier ones.
#pragma once

#include <string>

namespace tarnik::util {

std::string new_ulid();

}  // namespace tarnik::util
