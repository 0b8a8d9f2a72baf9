// The installation service file. The system file is read first, then the user's file, each
// overriding the keys it names. A file that is not a JSON object of string values, or that
// names an origin we would not talk to, is ignored as a whole with one note on stderr: half a
// file could point some services at the real world and others at a test fake. The note never
// quotes the file's content, which may hold secrets.
#include "app_context/services.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "http/http.h"
#include "platform/platform.h"
#include "util/json.h"

namespace tarnik::app_context {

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
    if (key->is_origin && !http::origin_allowed(text)) {
      return note(file, "`" + name + "` is not an https origin (http only on loopback), without a path");
    }
    next.*(key->field) = std::move(text);
  }
  cfg = std::move(next);
}

}  // namespace

ServiceConfig load_service_config() {
  ServiceConfig cfg;
  apply_file("/etc/tarnik/services.json", cfg);
  if (auto dir = platform::user_config_dir()) apply_file(*dir / "tarnik" / "services.json", cfg);
  return cfg;
}

const ServiceConfig& service_config() {
  static const ServiceConfig cfg = load_service_config();
  return cfg;
}

}  // namespace tarnik::app_context
