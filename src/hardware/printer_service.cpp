#include "hardware/printer_service.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/printers.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "util/ascii.h"
#include "util/cp1254.h"

namespace tarnik::hardware::printer_service {
namespace {

std::string child_failure(const platform::ProcessOutput& out, const char* program, int limit_ms) {
  if (out.timed_out) {
    return "Yazıcıya gönderilemedi: " + std::string(program) + " " + std::to_string(limit_ms / 1000) +
           " saniye içinde bitmedi";
  }
  return "Yazıcıya gönderilemedi: " + util::lossy_utf8(out.err);
}

Status send_serial(std::string_view port, std::uint32_t baud, std::string_view job, const Limits& limits) {
  auto opened = platform::SerialPort::open(std::string(port), baud, limits.serial_ms, limits.serial_ms);
  if (!opened) return err("Yazıcı portu açılamadı (" + std::string(port) + "): " + opened.error());
  TARNIK_TRY(opened->write_all(job));
  TARNIK_TRY(opened->drain());
  return {};
}

// Every file of a print lives in a folder of its own that goes with all it holds on every
// path out, failures included.
Result<platform::PrivateTempDir> job_folder() { return platform::PrivateTempDir::create("tarnik-print-"); }

Status send_system(std::string_view printer, std::string_view job, const Limits& limits) {
  const std::string text = text_of_job(job);
  auto folder = job_folder();
  if (!folder) return err("Geçici dosya oluşturulamadı: " + folder.error());
  const auto path = folder->path() / ("print_job_" + platform::uuid_v4() + ".bin");
  if (auto w = platform::write_new_file(path, text); !w)
    return err("Geçici dosya oluşturulamadı: " + w.error());
  auto run = platform::print_file(std::string(printer), path, std::chrono::milliseconds(limits.lp_ms));
  if (!run) return err("PowerShell hatası: " + run.error());
  if (run->exit_code != 0) return err(child_failure(*run, "lp", limits.lp_ms));
  return {};
}

Status send_tcp(std::string_view port, std::string_view job, const Limits& limits) {
  std::string text(port);
  if (text.find(':') == std::string::npos) text += ":9100";
  auto addr = platform::parse_numeric_sockaddr(text);
  if (!addr) return err("Geçersiz IP adresi: " + addr.error());
  auto conn = platform::TcpStream::connect(*addr, limits.connect_ms);
  if (!conn) return err("Yazıcıya bağlanılamadı: " + conn.error());
  conn->set_send_timeout(limits.tcp_write_ms);
  int e = 0;
  auto sent = conn->send_all(job, &e);
  if (!sent && (e == EAGAIN || e == EWOULDBLOCK)) {
    return err("Yazıcıya gönderilemedi: yazıcı " + std::to_string(limits.tcp_write_ms / 1000) +
               " saniye içinde veri almadı");
  }
  return sent;
}

}  // namespace

std::string encode_windows_1254(std::string_view text) { return util::encode_windows_1254(text); }

namespace {

// The length of the printer command at job[i] (an ESC, GS, FS or DLE byte), its parameters and
// data included, by the ESC/POS command set. An unknown ESC or GS command counts with the byte
// after it, an unknown FS or DLE alone. A command cut short by the job's end runs to that end.
std::size_t command_length(std::string_view job, std::size_t i) {
  auto at = [&](std::size_t k) -> std::size_t {
    return i + k < job.size() ? static_cast<unsigned char>(job[i + k]) : 0;
  };
  auto until_nul = [&](std::size_t from) {
    const auto nul = job.find('\0', i + from);
    return nul == std::string_view::npos ? job.size() - i : nul - i + 1;
  };
  auto listed = [](std::string_view set, std::size_t c) {
    return c != 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
  };
  const std::size_t cmd = at(1);
  switch (at(0)) {
    case 0x1B:  // ESC
      if (cmd == '*') return 5 + (at(3) + at(4) * 256) * (at(2) <= 1 ? 1 : 3);
      if (cmd == '(') return 5 + at(3) + at(4) * 256;
      if (cmd == 'D') return until_nul(2);
      if (cmd == 'p') return 5;
      if (cmd == 'c') return 4;
      if (listed("$\\", cmd)) return 4;
      if (listed(" !%-3EGJKMRTUVadertu{", cmd)) return 3;
      return 2;
    case 0x1D:  // GS
      if (cmd == 'V') return at(2) >= 'A' ? 4 : 3;
      if (cmd == 'k') return at(2) <= 6 ? until_nul(3) : 4 + at(3);
      if (cmd == 'v') return 8 + (at(4) + at(5) * 256) * (at(6) + at(7) * 256);
      if (cmd == '(') return 5 + at(3) + at(4) * 256;
      if (cmd == '*') return 4 + at(2) * at(3) * 8;
      if (listed("LPW$\\", cmd)) return 4;
      if (listed("!/BHIabfhrw", cmd)) return 3;
      return 2;
    case 0x1C:  // FS
      if (cmd == 'p') return 4;
      if (cmd == '&' || cmd == '.') return 2;
      if (listed("!-CW", cmd)) return 3;
      return 1;
    default:  // DLE
      if (cmd == 0x04 || cmd == 0x05) return 3;
      if (cmd == 0x14) return 5;
      return 1;
  }
}

}  // namespace

std::string text_of_job(std::string_view job) {
  std::string kept;
  for (std::size_t i = 0; i < job.size();) {
    const auto b = static_cast<unsigned char>(job[i]);
    if (b == 0x1B || b == 0x1D || b == 0x1C || b == 0x10) {
      i += std::min(command_length(job, i), job.size() - i);  // the whole command goes
      continue;
    }
    if (b == 0x0A || b == 0x0D || b >= 0x20) kept += job[i];
    ++i;
  }
  // Every byte left is CR, LF or printable, and 1254 maps no high byte into U+0000..U+001F, so
  // the decoded text needs no second cleaning.
  return util::decode_windows_1254(kept);
}

Status send_to_printer(std::string_view mode, std::string_view port, std::uint32_t baud, std::string_view job,
                       const Limits& limits) {
  if (mode == "USB" || mode == "SERIAL" || mode == "SYSTEM") {
    // ASCII case rules give what Unicode's give here: no other letter upper-cases to one of
    // these prefixes' letters.
    if (util::ascii_istarts_with(port, "COM") || util::ascii_istarts_with(port, "/DEV/"))
      return send_serial(port, baud, job, limits);
    return send_system(port, job, limits);
  }
  if (mode == "ETHERNET") return send_tcp(port, job, limits);
  return err("Geçersiz yazıcı modu");
}

namespace {

// A name no queue can have: CUPS takes at most 127 bytes and neither a control character nor
// "#". "/" stays: it names an instance of a queue. The empty name goes on to the spooler.
bool printer_name_possible(std::string_view name) {
  if (name.size() > 127) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F || b == '#') return false;
    // U+0080..U+009F, the C1 controls, in UTF-8.
    if (b == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80)
      return false;
  }
  return true;
}

}  // namespace

Status print_html(std::string_view html, std::string_view printer_name, const Limits& limits) {
  if (!printer_name_possible(printer_name)) return err("Yazıcıya gönderilemedi: geçersiz yazıcı adı");
  // Rendering takes seconds; a queue that is not there fails before it. When lpstat cannot
  // answer, lp's own answer after the rendering decides.
  if (auto state =
          platform::printer_state(std::string(printer_name), std::chrono::milliseconds(limits.lpstat_ms));
      state && !state->timed_out && state->exit_code != 0) {
    return err(child_failure(*state, "lpstat", limits.lpstat_ms));
  }
  auto folder = job_folder();
  if (!folder) return err("Geçici HTML dosyası oluşturulamadı: " + folder.error());
  const std::string id = platform::uuid_v4();
  const auto html_path = folder->path() / ("print_job_" + id + ".html");
  if (auto w = platform::write_new_file(html_path, html); !w) {
    return err("Geçici HTML dosyası oluşturulamadı: " + w.error());
  }
  // Made here at 0600: the browser writes into the file it finds and keeps its mode.
  const auto pdf_path = folder->path() / ("print_job_" + id + ".pdf");
  if (auto w = platform::write_new_file(pdf_path, ""); !w) {
    return err("Geçici HTML dosyası oluşturulamadı: " + w.error());
  }
  const auto profile = folder->path() / ("print_job_" + id + ".profile");
  auto run =
      platform::html_to_pdf(html_path, pdf_path, profile, std::chrono::milliseconds(limits.browser_ms));
  if (!run) return err("Edge başlatılamadı (Lütfen Edge'in yüklü olduğundan emin olun): " + run.error());
  if (run->exit_code != 0) return err(child_failure(*run, "chromium", limits.browser_ms));
  auto lp =
      platform::print_file(std::string(printer_name), pdf_path, std::chrono::milliseconds(limits.lp_ms));
  if (!lp) return err("PowerShell hatası: " + lp.error());
  if (lp->exit_code != 0) return err(child_failure(*lp, "lp", limits.lp_ms));
  return {};
}

}  // namespace tarnik::hardware::printer_service
