// The update manifest reader and the signature check on arbitrary manifests and packages. An
// offer is only ever a strictly newer version with a usable package address and a signature;
// a random package never verifies, neither under the installation's key nor under a key read
// from the input.
//
// Input: [2 bytes: manifest length][manifest text][package bytes].
#include <sodium.h>

#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include "check.h"
#include "shell/updater_internal.h"

namespace {

using namespace tarnik;
using fuzz::check;

constexpr const char* kRunning = "1.5.9";

std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The installation's key: its secret half is never used, so nothing the input holds is signed.
const std::string& installation_key() {
  static const std::string key = [] {
    check(sodium_init() >= 0, "libsodium starts");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    return b64(pk, sizeof pk);
  }();
  return key;
}

bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

void never_installs(std::span<const unsigned char> package, const std::string& signature,
                    const std::string& pubkey) {
  auto keys = shell::detail::read_update_keys(pubkey, signature);
  if (!keys) {
    check(starts_with(keys.error(), "Güncelleme "), "a key refusal is the updater's text", keys.error());
    return;
  }
  check(keys->key.size() == crypto_sign_PUBLICKEYBYTES && keys->signature.size() == crypto_sign_BYTES,
        "read keys have their sizes");
  auto verified = shell::detail::verify_package(package, *keys);
  check(!verified.ok(), "a random package never verifies", signature);
  check(verified.error() == "Güncelleme doğrulanamadı: paketin imzası geçersiz; program değiştirilmedi",
        "the refusal says the program was not changed", verified.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t len = std::min<std::size_t>((data[0] << 8) | data[1], size - 2);
  const std::string manifest(fuzz::as_text(data + 2, len));
  const std::span<const unsigned char> package(data + 2 + len, size - 2 - len);

  auto read = shell::detail::read_manifest(manifest, kRunning);
  if (!read) {
    check(starts_with(read.error(), "Güncelleme "), "a manifest refusal is the updater's text", read.error());
  } else if (*read) {
    const auto& offer = **read;
    auto order = shell::detail::compare_versions(offer.version, kRunning);
    check(order && *order > 0, "only a newer version is offered", offer.version);
    check(!offer.url.empty() && !offer.signature.empty(), "an offer has a package address and signature");
    // Schemes are case-insensitive: "HTTPS://" is as good as "https://".
    std::string scheme = offer.url.substr(0, offer.url.find(':'));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(scheme == "https" || scheme == "http", "an offer's address is HTTP(S)", offer.url);
    check(offer.date.is_null() || offer.date.is_string(), "the date is a text or nothing");
    check(offer.body.is_null() || offer.body.is_string(), "the body is a text or nothing");
    never_installs(package, offer.signature, installation_key());
    // A key the manifest's author chose: its text is read from the package's first bytes.
    never_installs(package, offer.signature,
                   std::string(fuzz::as_text(package.data(), std::min<std::size_t>(package.size(), 44))));
  }
  // The signature and key readers on their own, on the input's own texts.
  never_installs(package, manifest, installation_key());
  return 0;
}
