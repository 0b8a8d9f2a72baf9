// The installation's outside services and secrets: /etc/tarnik/services.json, overridden key by
// key by $XDG_CONFIG_HOME/tarnik/services.json. Built-in values are the production ones.
#pragma once

#include <string>

namespace tarnik::app_context {

struct ServiceConfig {
  std::string initial_admin_password = "plover58";
  std::string oauth_client_id;
  std::string oauth_client_secret;
  std::string oauth_consent_origin = "https://accounts.google.com";
  std::string oauth_token_origin = "https://oauth2.googleapis.com";
  std::string drive_upload_origin = "https://www.googleapis.com";
  std::string trendyol_origin = "https://api.trendyol.com";
  std::string hepsiburada_origin = "https://oms-external.hepsiburada.com";
  std::string n11_origin = "https://api.n11.com";
  std::string update_endpoint;
  std::string update_pubkey;
  std::string ca_file;
};
// Read once, on first use; a malformed file is reported on stderr and its values are ignored.
const ServiceConfig& service_config();
// Reads the files afresh (for tests).
ServiceConfig load_service_config();

}  // namespace tarnik::app_context
