// The small texts of HTTP: percent-encoding, header values and the addresses we talk to.
#include <arpa/inet.h>

#include "http/http.h"
#include "util/ascii.h"

namespace tarnik::http {

namespace {

// %XX for every byte but letters, digits and `kept`; a space as "+" when `space_as_plus`.
std::string percent_encode(std::string_view v, std::string_view kept, bool space_as_plus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte from 0x80 up gives two valid indexes into hex: the UTF-8 bytes C5 9F
  // become "%C5%9F".
  for (unsigned char c : v) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && space_as_plus) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool is_loopback_v4(const std::string& host) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

bool valid_reg_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!util::ascii_is_alnum(c) && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string form_encode(std::string_view v) { return percent_encode(v, "*-._", true); }

std::string path_segment(std::string_view v) { return percent_encode(v, "-._~", false); }

// One pass over the input, never over its own output: "%2541" gives "%41", not "A". A "+" stays a
// plus, so this does not fully undo form_encode.
std::string percent_decode(std::string_view v) {
  auto hexval = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Both digits must lie within the text; a "%4" at its end is copied as it stands.
    if (v[i] == '%' && i + 2 < v.size()) {
      int hi = hexval(v[i + 1]), lo = hexval(v[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

// Tab passes, and so do bytes from 0x80 up and an empty text.
bool header_value_ok(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

bool origin_allowed(std::string_view origin) {
  bool https;
  // Schemes compare without case, and substr simply yields less when the text is shorter than the
  // prefix.
  if (util::ascii_iequals(origin.substr(0, 8), "https://")) {
    https = true;
    origin.remove_prefix(8);
  } else if (util::ascii_iequals(origin.substr(0, 7), "http://")) {
    https = false;
    origin.remove_prefix(7);
  } else {
    return false;
  }
  // What is left is the authority alone: no path (not even "/"), query, fragment or user.
  if (origin.find_first_of("/?#@\\ ") != std::string_view::npos) return false;

  std::string_view host = origin, port;
  bool v6 = false;
  // An IPv6 address has colons of its own, so it must stand in brackets: "[::1]:8080" gives host
  // "::1" and port "8080". Without them, "::1" is split at its first colon and fails the digit
  // check on ":1".
  if (!origin.empty() && origin.front() == '[') {
    auto close = origin.find(']');
    if (close == std::string_view::npos) return false;
    host = origin.substr(1, close - 1);
    std::string_view after = origin.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
    v6 = true;
  } else if (auto colon = origin.find(':'); colon != std::string_view::npos) {
    host = origin.substr(0, colon);
    port = origin.substr(colon + 1);
    // A colon with nothing after it is refused, so an empty port below means that none was given.
    if (port.empty()) return false;
  }
  if (!port.empty()) {
    // Five digits at most keep the value at 99999 or less, so the sum cannot overflow before the
    // range check.
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
  }

  std::string h(host);
  if (v6) {
    in6_addr a{};
    if (inet_pton(AF_INET6, h.c_str(), &a) != 1) return false;
    return https || IN6_IS_ADDR_LOOPBACK(&a);
  }
  if (!valid_reg_name(host)) return false;
  if (https) return true;
  // Plain http needs the whole name to match: "localhost.example" is refused.
  return util::ascii_iequals(host, "localhost") || is_loopback_v4(h);
}

bool url_allowed(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  auto end = url.find_first_of("/?#", sep + 3);
  return origin_allowed(url.substr(0, end));
}

}  // namespace tarnik::http
