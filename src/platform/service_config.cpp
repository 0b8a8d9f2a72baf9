// The installation service file. The system file is read first, then the user's file, each
// overriding the keys it names. A file that is not a JSON object of string values, or that
// names an origin we would not talk to, is ignored as a whole with one note on stderr: half a
// file could point some services at the real world and others at a test fake. The note never
// quotes the file's content, which may hold secrets.
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "util/json.h"

namespace tarnik::platform {

namespace {

namespace fs = std::filesystem;

struct Key {
  const char* name;
  std::string ServiceConfig::*field;
  bool is_origin;
};

constexpr Key kKeys[] = {
    {"initial_admin_password", &ServiceConfig::initial_admin_password, false},
    {"oauth_client_id", &ServiceConfig::oauth_client_id, false},
    {"oauth_client_secret", &ServiceConfig::oauth_client_secret, false},
    {"oauth_consent_origin", &ServiceConfig::oauth_consent_origin, true},
    {"oauth_token_origin", &ServiceConfig::oauth_token_origin, true},
    {"drive_upload_origin", &ServiceConfig::drive_upload_origin, true},
    {"trendyol_origin", &ServiceConfig::trendyol_origin, true},
    {"hepsiburada_origin", &ServiceConfig::hepsiburada_origin, true},
    {"n11_origin", &ServiceConfig::n11_origin, true},
    {"update_endpoint", &ServiceConfig::update_endpoint, false},
    {"update_pubkey", &ServiceConfig::update_pubkey, false},
    {"ca_file", &ServiceConfig::ca_file, false},
};

void note(const fs::path& file, const std::string& cause) {
  std::fprintf(stderr, "tarnik: ignoring service file %s: %s\n", file.c_str(), cause.c_str());
}

// Applies one file onto cfg; a missing file changes nothing.
void apply_file(const fs::path& file, ServiceConfig& cfg) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) return note(file, "cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  Json doc = Json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return note(file, "not valid JSON");
  if (!doc.is_object()) return note(file, "not a JSON object");

  ServiceConfig next = cfg;
  for (const auto& [name, value] : doc.items()) {
    const Key* key = nullptr;
    for (const auto& k : kKeys) {
      if (name == k.name) key = &k;
    }
    if (!key) {
      std::fprintf(stderr, "tarnik: service file %s: unknown key `%s` skipped\n", file.c_str(), name.c_str());
      continue;
    }
    if (!value.is_string()) return note(file, "`" + name + "` is not a string");
    auto text = value.get<std::string>();
    if (key->is_origin && !origin_allowed(text)) {
      return note(file, "`" + name + "` is not an https origin (http only on loopback), without a path");
    }
    next.*(key->field) = std::move(text);
  }
  cfg = std::move(next);
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool is_loopback_v4(const std::string& host) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

bool valid_reg_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool origin_allowed(std::string_view origin) {
  bool https;
  if (ieq(origin.substr(0, 8), "https://")) {
    https = true;
    origin.remove_prefix(8);
  } else if (ieq(origin.substr(0, 7), "http://")) {
    https = false;
    origin.remove_prefix(7);
  } else {
    return false;
  }
  // What is left is the authority alone: no path (not even "/"), query, fragment or user.
  if (origin.find_first_of("/?#@\\ ") != std::string_view::npos) return false;

  std::string_view host = origin, port;
  bool v6 = false;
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
    if (port.empty()) return false;
  }
  if (!port.empty()) {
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
  return ieq(host, "localhost") || is_loopback_v4(h);
}

ServiceConfig load_service_config() {
  ServiceConfig cfg;
  apply_file("/etc/tarnik/services.json", cfg);
  if (auto dir = user_config_dir()) apply_file(*dir / "tarnik" / "services.json", cfg);
  return cfg;
}

const ServiceConfig& service_config() {
  static const ServiceConfig cfg = load_service_config();
  return cfg;
}

}  // namespace tarnik::platform
