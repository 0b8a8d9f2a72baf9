/*
 * Wraps libsodium so that each function calling the library runs ensure_sodium first.
 * hash_password produces a text that carries its own parameters, and verify_password checks the
 * form of such a text before the library reads it.
 */
#include "util/crypto.h"

#include <sodium.h>

#include <cstdlib>

namespace tarnik::util {

namespace {
void ensure_sodium() {
  // sodium_init is safe to call many times and from several threads.
  static const bool ok = sodium_init() >= 0;
  // random_bytes has no way to report a failed start, so the process ends here.
  if (!ok) std::abort();
}
}  // namespace

void random_bytes(void* out, std::size_t n) {
  ensure_sodium();
  randombytes_buf(out, n);
}

Result<std::string> hash_password(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return err("Parola özeti oluşturulamadı: bellek yetersiz.");
  }
  return std::string(out);
}

bool verify_password(std::string_view password, const std::string& hash) {
  ensure_sodium();
  // A stored clear-text value gives false and is not compared. The length test matches
  // hash_password's buffer, which includes the ending zero.
  if (!is_password_hash(hash) || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Searching backwards from position 0 tests the prefix alone.
bool is_password_hash(std::string_view stored) { return stored.rfind("$argon2", 0) == 0; }

bool constant_time_equal(std::string_view a, std::string_view b) {
  ensure_sodium();
  // Compare fixed-size digests so that neither the content nor the length leaks through timing.
  unsigned char da[crypto_generichash_BYTES];
  unsigned char db[crypto_generichash_BYTES];
  crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
  crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
  return sodium_memcmp(da, db, sizeof da) == 0;
}

}  // namespace tarnik::util
