// The password-reset key file in the user's documents folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/handles.h"
#include "platform/platform.h"
#include "services/services.h"

namespace tarnik::services {

Result<std::string> save_reset_token_to_file(const std::string& token) {
  auto docs = platform::documents_dir();
  std::filesystem::path folder = docs ? *docs : std::filesystem::path(".");
  const std::filesystem::path file = folder / kKeyFileName;

  // A fresh account may have no documents folder yet: make it, or say why it cannot be made.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return err("Dosya oluşturulamadı: " + made.message());

  // The key resets the administrator's password: only the user may read it.
  platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return err(std::string("Dosya oluşturulamadı: ") + std::strerror(errno));
  (void)::fchmod(fd.get(), 0600);
  const std::string content =
      "Tarnik Şifre Sıfırlama Anahtarınız:\n\n" + token + "\n\nBu anahtarı güvenli bir yerde saklayın.";
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t w = ::write(fd.get(), p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0)
      return err(std::string("Dosya yazılamadı: ") +
                 (w == 0 ? "yazma işlemi veri kabul etmedi" : std::strerror(errno)));
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  const int synced = ::fsync(fd.get());
  const int sync_errno = errno;
  // Closed by hand: a close that fails may have lost the bytes.
  const int closed = ::close(fd.release());
  if (synced != 0 || closed != 0)
    return err(std::string("Dosya yazılamadı: ") + std::strerror(synced != 0 ? sync_errno : errno));
  return file.string();
}

}  // namespace tarnik::services
