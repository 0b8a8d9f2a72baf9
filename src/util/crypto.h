// Thin wrappers over libsodium: password hashes, constant-time comparison, random bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarnik::util {

// Fills `n` bytes at `out` from the system's secure random source.
void random_bytes(void* out, std::size_t n);

// Argon2id hash of a password in libsodium's text form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// salt included. Fails only when memory for the hash cannot be had.
Result<std::string> hash_password(std::string_view password);

// Whether `password` matches a hash made by hash_password.
bool verify_password(std::string_view password, const std::string& hash);

// Whether a stored value has the form hash_password writes (as opposed to a clear-text value
// left by an older version of the store).
bool is_password_hash(std::string_view stored);

// Equality whose running time does not depend on where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tarnik::util
