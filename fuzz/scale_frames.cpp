// The scale's frame parsers (CAS, TEM, DIBAL and the generic one) on arbitrary byte streams,
// cut into reads as the reader gets them. A parser never reports a weight it was not sent:
// the weight's digits are digits of the frame, its sign a minus of the frame; a reading goes
// out only when it differs from the last one sent.
//
// Input: the first byte picks the protocol, then runs of [length byte][that many bytes], each
// run one read of the link.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "check.h"
#include "hardware/scale_service.h"
#include "util/cp1254.h"

namespace {

using namespace tarnik;
using fuzz::check;

constexpr const char* kProtocols[] = {"CAS", "TEM", "DIBAL", "GENERIC", "", "cas"};

// The significant digits of a number in its shortest form: "0.0250" -> "25".
std::string significant_digits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v));
  std::string digits;
  for (char* p = buf; p != r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "";
  digits.erase(0, first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && c == part[i]) ++i;
  return i == part.size();
}

void weight_was_sent(double w, std::string_view frame) {
  check(std::isfinite(w), "a weight is a finite number", frame);
  std::string sent;
  for (char c : frame)
    if (c >= '0' && c <= '9') sent += c;
  check(!sent.empty(), "a weight comes from a frame with digits", frame);
  if (w < 0) check(frame.find('-') != std::string_view::npos, "a negative weight was sent a minus", frame);
  if (w == 0) check(sent.find('0') != std::string::npos, "a zero weight was sent a zero", frame);
  // Up to 15 digits every decimal keeps its digits through a double.
  if (sent.size() <= 15) {
    check(std::fabs(w) < 1e15, "a weight is no longer than the digits sent", frame);
    check(is_subsequence(significant_digits(w), sent), "a weight's digits were sent, in order",
          std::string(frame) + " -> " + std::to_string(w));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string protocol = kProtocols[data[0] % std::size(kProtocols)];
  std::optional<double> last;
  std::size_t i = 1;
  while (i < size) {
    const std::size_t n = std::min<std::size_t>(data[i] % 65, size - i - 1);
    const std::string_view read = fuzz::as_text(data + i + 1, n);
    i += 1 + n;

    const auto w = hardware::parse_scale_weight(read, protocol);
    // The parsers read the frame as UTF-8 with replacements; no digit or minus is made up there.
    if (w) weight_was_sent(*w, util::lossy_utf8(read));

    const std::optional<double> before = last;
    const auto events = hardware::handle_data(read, protocol, last);
    if (!w) {
      check(events.empty(), "a frame without a weight sends nothing");
      check(last == before, "a frame without a weight keeps the last weight");
      continue;
    }
    const bool changed = !before || std::fabs(*w - *before) > 0.0005;
    if (!changed) {
      check(events.empty(), "the same weight again sends nothing");
      continue;
    }
    check(events.size() == 2, "a new weight sends a reading and a status");
    check(events[0].name == "scale-weight" && events[1].name == "scale-status", "reading, then status");
    const auto& p = events[0].payload;
    check(p.at("value").get<double>() == *w, "the reading carries the weight parsed", p.dump());
    check(p.at("unit") == "kg" && p.at("is_stable") == true, "the reading's unit and stability", p.dump());
    check(events[1].payload == true, "the status says connected");
    check(last && *last == *w, "the weight sent becomes the last weight");
  }
  return 0;
}
