// Printer output: raw jobs by mode and port (serial, the system's spooler as text, or TCP), and
// HTML documents printed on a system printer through a headless browser. Stateless; any
// thread. Every wait is bounded, so a stuck printer cannot hold a caller's lock for ever.
// The files of a job (the spooler's text, the page, its PDF, the browser's profile) are the
// user's alone, in a folder of 0700 made for the job with files of 0600, and go with it when
// the call returns, whatever the outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarnik::hardware::printer_service {

struct Limits {
  int serial_ms = 5000;      // each serial write
  int connect_ms = 3000;     // TCP connect
  int tcp_write_ms = 10000;  // each TCP write
  int lp_ms = 60000;         // the lp child
  int lpstat_ms = 5000;      // the queue check before an HTML document is rendered
  int browser_ms = 120000;   // the chromium child
};

// mode "USB", "SERIAL" or "SYSTEM": a port starting COM or /dev/ (any case) is serial, any
// other names a system printer; "ETHERNET": TCP to the port text (":9100" when it has no port).
Status send_to_printer(std::string_view mode, std::string_view port, std::uint32_t baud, std::string_view job,
                       const Limits& limits = {});

// The HTML as a PDF through chromium, then lp on `printer_name`. A name no queue can have
// fails at once, before any file or child; a queue that lpstat says is missing fails before
// the rendering.
Status print_html(std::string_view html, std::string_view printer_name, const Limits& limits = {});

std::string encode_windows_1254(std::string_view text);

// The job as the text route prints it: printer commands (ESC, GS, FS, DLE) dropped whole, with
// their parameters and data, and other control bytes but CR and LF; then read as Windows-1254.
std::string text_of_job(std::string_view job);

}  // namespace tarnik::hardware::printer_service
