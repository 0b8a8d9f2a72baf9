/*
 * Drives the lpstat, lp and Chromium programs through run_process, and has two helpers of its own,
 * for random identifiers and for new files. A program that ran but failed is still a successful
 * Result here: the caller has to look at exit_code and timed_out. Only list_printers interprets
 * output; it makes the bytes well-formed UTF-8 first, because the trimming code decodes sequences
 * without checking them. Nothing is shared between calls.
 */
#include "platform/printers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/handles.h"
#include "util/cp1254.h"

namespace tarnik::platform {

std::string uuid_v4() {
  unsigned char b[16];
  std::size_t got = 0;
  while (got < sizeof b) {
    // getrandom may be interrupted or give fewer bytes than asked for, so the loop asks again for
    // just the part still missing.
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  // Version 4 goes in the high half of byte 6 and the variant bits 10 at the top of byte 8: 0xFF
  // becomes 0x4F in the first and 0xBF in the second.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 0x0F];
  }
  return s;
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes the open fail with EEXIST when anything has that name already, so the unlink
  // below can only concern a file this call made.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return err(std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before the close and the unlink, since either may overwrite errno.
      const int e = errno;
      fd.reset();
      ::unlink(path.c_str());
      return err(std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // The close reports a write the disk refused late, so it is checked.
  if (::close(fd.release()) != 0) return err(std::strerror(errno));
  return {};
}

namespace {
// Takes a decoded code point, never a byte: 0xA0 is also the second byte of "à" (C3 A0), and a
// test on bytes would cut that letter in half.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length in bytes of the UTF-8 sequence starting with b (the text is well-formed).
std::size_t seq_len(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// The lead byte gives its low bits and each later byte six more. E2 80 89 starts as 0x02, becomes
// 0x80 and then 0x2009, a thin space. i must be at a lead byte.
char32_t decode_at(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = seq_len(b);
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Trims Unicode white space at both ends of a well-formed UTF-8 line.
std::string trim(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && is_space(decode_at(s, b))) b += seq_len(static_cast<unsigned char>(s[b]));
  std::size_t e = s.size();
  while (e > b) {
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, so that a whole character is
    // tested and dropped.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_space(decode_at(s, start))) break;
    e = start;
  }
  return s.substr(b, e - b);
}
}  // namespace

Result<std::vector<std::string>> list_printers(std::chrono::milliseconds timeout) {
  TARNIK_TRY_ASSIGN(const auto run, run_process({"lpstat", "-e"}, timeout));
  const std::string text = util::lossy_utf8(run.out);
  std::vector<std::string> names;
  std::size_t at = 0;
  // Without a last line feed, lf is the text's size and at ends one past it, which stops the loop.
  // With one, a last empty line is seen and skipped below.
  while (at <= text.size()) {
    auto lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    std::string line = trim(text.substr(at, lf - at));
    if (!line.empty()) names.push_back(std::move(line));
    at = lf + 1;
  }
  return names;
}

Result<ProcessOutput> printer_state(const std::string& printer, std::chrono::milliseconds timeout) {
  return run_process({"lpstat", "-p" + printer}, timeout);
}

Result<ProcessOutput> print_file(const std::string& printer, const std::filesystem::path& file,
                                 std::chrono::milliseconds timeout) {
  // After "--" a file name that begins with a dash is still taken as a file.
  return run_process({"lp", "-d", printer, "--", file.string()}, timeout);
}

Result<ProcessOutput> html_to_pdf(const std::filesystem::path& html, const std::filesystem::path& pdf,
                                  const std::filesystem::path& profile_dir,
                                  std::chrono::milliseconds timeout) {
  const char* override_exe = std::getenv("TARNIK_CHROMIUM");
  // A variable that is set but empty counts as not set.
  std::vector<std::string> argv{override_exe && *override_exe ? override_exe : "chromium", "--headless"};
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
  for (const char* a : {"--disable-gpu", "--no-first-run", "--disable-background-networking",
                        "--disable-component-update", "--disable-sync"}) {
    argv.emplace_back(a);
  }
  argv.push_back("--user-data-dir=" + profile_dir.string());
  argv.emplace_back("--no-pdf-header-footer");
  argv.emplace_back("--run-all-compositor-stages-before-draw");
  argv.push_back("--print-to-pdf=" + pdf.string());
  argv.push_back(html.string());
  return run_process(argv, timeout);
}

}  // namespace tarnik::platform
