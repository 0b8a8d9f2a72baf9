// Protection of the secret-bearing settings fields at rest.
//
// The key is 32 random bytes in <app data folder>/settings.key. It is created once, the first
// time a record is saved: written to a private temporary file (mode 0600), flushed, then linked
// to its final name, which fails if another writer got there first. A crash at any step leaves
// either no key file or a whole one, never a short one. There is no built-in fallback key: a
// save that cannot get a key fails, and a read without the key gives none for the sealed fields.
//
// A sealed value is "enc:v1:" + Base64(nonce || ciphertext) with XChaCha20-Poly1305 and the
// field's path as associated data, so a sealed value only opens in the field it was made for.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_settings/app_settings.h"
#include "platform/handles.h"

namespace tarnik {

namespace {

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Status read_key_file(const std::filesystem::path& file, std::array<unsigned char, 32>& key) {
  const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return err(sys_error(file.string()));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(sys_error(file.string()));
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key.size()))
    return err(file.string() + ": geçerli bir anahtar dosyası değil");
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err(n < 0 ? sys_error(file.string()) : file.string() + ": dosya kısa");
    got += static_cast<std::size_t>(n);
  }
  return {};
}

Status write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return err(sys_error("write"));
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

Status create_key_file(const std::filesystem::path& dir, const std::filesystem::path& file) {
  std::array<unsigned char, 32> key{};
  randombytes_buf(key.data(), key.size());
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", randombytes_random(), randombytes_random());
  const std::filesystem::path tmp = dir / (std::string(SecretBox::kKeyFileName) + ".tmp-" + suffix);

  platform::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return err(sys_error(tmp.string()));
  Status st = write_all(fd.get(), key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  if (st.ok() && ::fsync(fd.get()) != 0) st = err(sys_error(tmp.string()));
  // Closed by hand: a close that fails may have lost the bytes.
  if (::close(fd.release()) != 0 && st.ok()) st = err(sys_error(tmp.string()));
  if (st.ok() && ::link(tmp.c_str(), file.c_str()) != 0 && errno != EEXIST)
    st = err(sys_error(file.string()));
  ::unlink(tmp.c_str());
  if (!st.ok()) return st;
  // The new name must survive a power loss as well as the bytes.
  const platform::UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd) ::fsync(dfd.get());
  return {};
}

}  // namespace

SecretBox::SecretBox(SecretBox&& o) noexcept : key_(o.key_) { sodium_memzero(o.key_.data(), o.key_.size()); }

SecretBox::~SecretBox() { sodium_memzero(key_.data(), key_.size()); }

Result<SecretBox> SecretBox::open(const std::filesystem::path& dir) {
  if (sodium_init() < 0) return err("libsodium başlatılamadı");
  SecretBox box;
  TARNIK_TRY(read_key_file(dir / kKeyFileName, box.key_));
  return Result<SecretBox>(std::move(box));
}

Result<SecretBox> SecretBox::open_or_create(const std::filesystem::path& dir) {
  if (sodium_init() < 0) return err("libsodium başlatılamadı");
  const auto file = dir / kKeyFileName;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return err(sys_error(file.string()));
    TARNIK_TRY(create_key_file(dir, file));
  }
  return open(dir);
}

void SecretBox::keep_key_private(const std::filesystem::path& dir) {
  const auto file = dir / kKeyFileName;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(file.c_str(), 0600);
}

std::string SecretBox::seal(std::string_view plain, std::string_view aad) const {
  constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
  std::string raw(kNonce + plain.size() + kTag, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  randombytes_buf(out, kNonce);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out + kNonce, &clen, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
      reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), nullptr, out, key_.data());
  raw.resize(kNonce + clen);
  std::string b64(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  // The resize above may move the buffer: `out` is not used past it.
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.pop_back();  // the length above counts the closing NUL
  return std::string(kSealedPrefix) + b64;
}

std::optional<std::string> SecretBox::unseal(std::string_view sealed, std::string_view aad) const {
  constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
  if (!is_sealed(sealed)) return std::nullopt;
  std::string_view b64 = sealed.substr(kSealedPrefix.size());
  std::string raw(b64.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), b64.data(), b64.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < kNonce + kTag) {
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  std::string plain(len - kNonce - kTag, '\0');
  unsigned long long plen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr, in + kNonce, len - kNonce,
          reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), in, key_.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(plen);
  return plain;
}

std::vector<SecretField> secret_fields(AppSettings& s) {
  std::vector<SecretField> out = {
      {"netgsm_password", "netgsm_password", &s.netgsm_password},
      {"smtp_password", "smtp_password", &s.smtp_password},
      {"recovery_token", "recovery_token", &s.recovery_token},
      {"marketplace_trendyol_secret", "marketplace_trendyol_secret", &s.marketplace_trendyol_secret},
      {"marketplace_hepsiburada_secret", "marketplace_hepsiburada_secret", &s.marketplace_hepsiburada_secret},
      {"marketplace_n11_secret", "marketplace_n11_secret", &s.marketplace_n11_secret},
      {"gdrive_refresh_token", "gdrive_refresh_token", &s.gdrive_refresh_token},
  };
  // Jobs are bound to their field, not their place: removing a job must not break the others.
  for (std::size_t i = 0; i < s.backup_configs.size(); ++i) {
    auto& job = s.backup_configs[i];
    const std::string at = "backup_configs[" + std::to_string(i) + "].";
    out.push_back({"backup_configs[].ftp_pass", at + "ftp_pass", &job.ftp_pass});
    out.push_back({"backup_configs[].cloud_token", at + "cloud_token", &job.cloud_token});
    out.push_back(
        {"backup_configs[].cloud_refresh_token", at + "cloud_refresh_token", &job.cloud_refresh_token});
  }
  return out;
}

Status seal_secrets(AppSettings& s, const SecretBoxSource& box_of_store) {
  auto fields = secret_fields(s);
  bool any = false;
  for (const auto& f : fields) any = any || f.value->has_value();
  if (!any) return {};
  auto box = box_of_store();
  if (!box) return err("Gizli ayarlar şifrelenemedi: " + box.error());
  // Every present value is sealed, also one that happens to look sealed already.
  for (auto& f : fields) {
    if (f.value->has_value()) *f.value = (*box)->seal(**f.value, f.aad);
  }
  return {};
}

void unseal_secrets(AppSettings& s, const SecretBoxSource& box_of_store) {
  auto fields = secret_fields(s);
  std::optional<Result<const SecretBox*>> box;
  for (auto& f : fields) {
    if (!f.value->has_value() || !is_sealed(**f.value)) continue;  // none, or a plain value
    if (!box) box.emplace(box_of_store());
    std::optional<std::string> plain;
    if (box->ok()) plain = (**box)->unseal(**f.value, f.aad);
    if (!plain) std::fprintf(stderr, "[Settings] %s could not be decrypted\n", f.label.c_str());
    *f.value = std::move(plain);
  }
}

}  // namespace tarnik
