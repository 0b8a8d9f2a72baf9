// The start with the desktop session: an XDG autostart entry for this program.
#include <fstream>

#include "platform/platform.h"

namespace tarnik::platform {

namespace fs = std::filesystem;

namespace {

// Quotes one argument of a desktop entry's Exec key: reserved characters force double quotes,
// inside which '"', '`', '$' and '\' are escaped; '%' is doubled as field codes demand.
std::string exec_quote(const std::string& arg) {
  bool needs = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out;
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
    } else if (needs && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  std::string quoted = needs ? "\"" + out + "\"" : out;
  // The key's value is itself a string value, where a backslash is written twice.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

Result<fs::path> autostart_entry(std::string_view identifier) {
  TARNIK_TRY_ASSIGN(const auto config, user_config_dir());
  return config / "autostart" / (std::string(identifier) + ".desktop");
}

Status write_autostart_entry(const fs::path& file, const std::string& name,
                             const std::vector<std::string>& args) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err("Otomatik başlatma ayarlanamadı: program yolu bulunamadı");
  std::string exec = exec_quote(exe.string());
  // Appends: GCC 12 at -O2 takes `" " + std::string` for an overlapping copy (a false -Wrestrict).
  for (const auto& a : args) {
    exec += ' ';
    exec += exec_quote(a);
  }
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nExec=" + exec +
                     "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  fs::create_directories(file.parent_path(), ec);
  if (ec) return err("Otomatik başlatma ayarlanamadı: " + ec.message());
  // Written beside the entry and renamed over it, so a crash never leaves half an entry.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      return err("Otomatik başlatma ayarlanamadı: dosya yazılamadı");
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return err("Otomatik başlatma ayarlanamadı: " + ec.message());
  }
  return {};
}

}  // namespace tarnik::platform
