// The system's printers through CUPS (lpstat, lp) and HTML printing through headless Chromium;
// every program is started with an argument vector and a time-out, never through a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "util/result.h"

namespace tarnik::platform {

// A random UUID v4 in lower case (8-4-4-4-12).
std::string uuid_v4();

// Creates a new file of mode 0600 (never an existing one, never through a link) holding
// `bytes`; the error is the system's text.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

// `lpstat -e`: the names of the destinations, one a line, whatever the exit code. Fails only
// when lpstat can't be started (the system's text).
Result<std::vector<std::string>> list_printers(std::chrono::milliseconds timeout = std::chrono::seconds(60));

// `lpstat -pNAME` (the name attached, so it is never read as an option): exit code 0 when the
// queue exists, else lpstat's complaint on standard error.
Result<ProcessOutput> printer_state(const std::string& printer, std::chrono::milliseconds timeout);

// `lp -d NAME -- FILE`.
Result<ProcessOutput> print_file(const std::string& printer, const std::filesystem::path& file,
                                 std::chrono::milliseconds timeout);

// Chromium (or $TARNIK_CHROMIUM) printing an HTML file to a PDF, headless, with a fresh profile
// in `profile_dir`.
Result<ProcessOutput> html_to_pdf(const std::filesystem::path& html, const std::filesystem::path& pdf,
                                  const std::filesystem::path& profile_dir,
                                  std::chrono::milliseconds timeout);

}  // namespace tarnik::platform
