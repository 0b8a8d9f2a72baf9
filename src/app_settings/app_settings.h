// The settings record of an installation and its two small companions.
//
// `AppSettings` lives only as one JSON text in the settings row; nothing keeps a parsed copy.
// It is read from two sources with the same rules and the same error texts:
//   - `AppSettings::from_json_value`: a parsed JSON value (the argument of save_app_settings).
//     Members come in ascending byte order of their keys; errors carry no position.
//   - `AppSettings::from_json`: the stored text, read in one pass in text order, so a repeated
//     key is seen; every error ends with " at line L column C" (C counts bytes).
// `to_json` writes the compact form: all 49 keys in declaration order.
//
// Ten fields hold secrets (seven here, three per back-up job). In memory they are plain; in
// the stored text they are sealed with the installation's settings key (see SecretBox), so the
// database file and its back-up copies never carry them in the clear.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace tarnik {

// One back-up job, held inside AppSettings::backup_configs.
struct BackupConfig {
  static constexpr const char* kRecordName = "BackupConfig";

  std::string id;
  std::string target;
  std::string frequency;
  std::uint32_t hour = 0;
  std::string destination_path;  // absent reads as ""
  std::optional<std::string> ftp_host;
  std::optional<std::string> ftp_user;
  std::optional<std::string> ftp_pass;             // secret
  std::optional<std::string> cloud_token;          // secret
  std::optional<std::string> cloud_refresh_token;  // secret
  std::optional<std::string> last_run;
  bool is_active = false;

  static const codec::RecordDesc& desc();
  // Reads one job from a parsed JSON value (object or 12-element array).
  static Result<BackupConfig> from_json(const Json& v);
  OJson to_ojson() const;
  bool operator==(const BackupConfig&) const = default;
};

// How the scale is reached. Only ever read (the scale test's argument), never written.
struct ScaleConfig {
  std::string mode;
  std::string com_port;
  std::uint32_t baud_rate = 0;
  std::string protocol;
  std::string ip;
  std::uint16_t port = 0;

  static const codec::RecordDesc& desc();
  static Result<ScaleConfig> from_json_value(const Json& v);
  bool operator==(const ScaleConfig&) const = default;
};

struct AppSettings {
  static constexpr std::size_t kFieldCount = 49;

  std::string company_name;
  std::optional<std::string> company_logo;
  std::optional<std::string> tax_id;
  bool vat_included = false;
  double default_vat_rate = 0.0;
  std::optional<std::string> netgsm_username;
  std::optional<std::string> netgsm_password;  // secret
  std::optional<std::string> netgsm_header;
  bool netgsm_enabled = false;
  std::optional<std::string> smtp_host;
  std::optional<std::string> smtp_port;
  std::optional<std::string> smtp_username;
  std::optional<std::string> smtp_password;  // secret
  std::optional<std::string> smtp_from_name;
  std::optional<std::string> smtp_from_email;
  bool smtp_enabled = false;
  std::optional<std::string> recovery_token;  // secret
  bool is_first_run = false;
  std::string business_sector;
  std::vector<std::string> enabled_modules;
  std::string scale_mode;
  std::optional<std::string> scale_com_port;
  std::optional<std::uint32_t> scale_baud_rate;
  std::optional<std::string> scale_protocol;
  std::optional<std::string> scale_ip;
  std::optional<std::uint16_t> scale_port;
  bool pos_enabled = false;
  std::optional<std::string> pos_ip;
  std::optional<std::uint16_t> pos_port;
  std::optional<std::string> pos_brand;
  std::optional<std::string> marketplace_trendyol_api;
  std::optional<std::string> marketplace_trendyol_secret;  // secret
  std::optional<std::string> marketplace_hepsiburada_api;
  std::optional<std::string> marketplace_hepsiburada_secret;  // secret
  std::optional<std::string> marketplace_n11_api;
  std::optional<std::string> marketplace_n11_secret;  // secret
  std::optional<std::string> gdrive_refresh_token;    // secret
  std::vector<BackupConfig> backup_configs;
  std::optional<std::string> receipt_header;
  std::optional<std::string> receipt_footer;
  std::optional<std::string> receipt_printer_mode;
  std::optional<std::string> receipt_printer_port;
  std::optional<std::uint32_t> receipt_printer_baud;
  std::optional<std::string> label_printer_mode;
  std::optional<std::string> label_printer_port;
  std::optional<std::uint32_t> label_printer_baud;
  std::optional<std::string> receipt_custom_html;
  std::optional<std::string> label_custom_html;
  std::optional<Json> shortcuts;  // any JSON value, held as received

  // The fields in declaration order (app_settings/record_fields.cpp).
  static const codec::RecordDesc& desc();
  // The record answered while no settings row can be read.
  static AppSettings built_in_default();
  // Reads the stored settings text.
  static Result<AppSettings> from_json(std::string_view text);
  // Reads a parsed JSON value (object or 49-element array).
  static Result<AppSettings> from_json_value(const Json& v);
  // Position 1..49 of the field whose key equals `key` byte for byte.
  static std::optional<std::size_t> field_for_key(std::string_view key);

  // The compact written form, all 49 keys in declaration order.
  std::string to_json() const;
  // The same form as a JSON value (the answer of get_app_settings).
  OJson to_ojson() const;
  // Appends "organization" to enabled_modules unless an entry equals it exactly.
  void ensure_organization_module();

  bool operator==(const AppSettings&) const = default;
};

// --- secrets at rest -----------------------------------------------------------------------

// Prefix that marks a sealed value in the stored text.
inline constexpr std::string_view kSealedPrefix = "enc:v1:";

// One secret-bearing field of a record: `aad` binds the sealed value to its place (a value
// cannot be moved to another field), `label` names it in log lines.
struct SecretField {
  std::string aad;
  std::string label;
  std::optional<std::string>* value;
};
std::vector<SecretField> secret_fields(AppSettings& s);

// XChaCha20-Poly1305 with the installation's settings key: 32 random bytes kept in
// <app data folder>/settings.key (mode 0600), never in the database nor under "backups".
class SecretBox {
 public:
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;
  SecretBox(SecretBox&& o) noexcept;
  SecretBox& operator=(SecretBox&&) = delete;
  ~SecretBox();

  static constexpr const char* kKeyFileName = "settings.key";

  // Reads the key of `dir`; fails when it is absent or unusable.
  static Result<SecretBox> open(const std::filesystem::path& dir);
  // Reads the key of `dir`, creating it first when there is none.
  static Result<SecretBox> open_or_create(const std::filesystem::path& dir);
  // Brings a key file that others may read (one copied in from another computer, say) back to
  // 0600. Only a regular file is changed: a link or anything else is left as it is. Runs at start.
  static void keep_key_private(const std::filesystem::path& dir);

  // "enc:v1:" + Base64(nonce || ciphertext), a fresh nonce each time.
  std::string seal(std::string_view plain, std::string_view aad) const;
  // The plain text of a sealed value; nullopt when it cannot be opened.
  std::optional<std::string> unseal(std::string_view sealed, std::string_view aad) const;

 private:
  SecretBox() = default;
  std::array<unsigned char, 32> key_{};
};

inline bool is_sealed(std::string_view v) { return v.substr(0, kSealedPrefix.size()) == kSealedPrefix; }

// The secrets key of the store, opened when first asked for (and only then).
using SecretBoxSource = std::function<Result<const SecretBox*>()>;
// Seals every secret-bearing field that holds a value.
Status seal_secrets(AppSettings& s, const SecretBoxSource& box_of_store);
// Opens every sealed field; one that cannot be opened becomes none, with one stderr line that
// names the field (never the value). Plain values are kept as they are.
void unseal_secrets(AppSettings& s, const SecretBoxSource& box_of_store);

}  // namespace tarnik
