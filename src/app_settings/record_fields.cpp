// Descriptor tables of the settings records, the written form and the built-in record.
#include "app_settings/record_fields.h"

#include <iterator>

namespace tarnik {

namespace settings_detail {

// Builds the type-mismatch text for the settings readers. `found` must already be a description,
// not raw JSON: "null" with "a string" gives "invalid type: null, expected a string".
std::string invalid_type(const std::string& found, std::string_view expected) {
  std::string t = "invalid type: " + found + ", expected ";
  // Appended separately because std::string has had no operator+ that takes a string_view.
  t += expected;
  return t;
}

}  // namespace settings_detail

namespace {

using codec::field;
using A = AppSettings;
using B = BackupConfig;
using S = ScaleConfig;

}  // namespace

// The stringised member name is the JSON key, so renaming a member also renames its key, and
// settings saved under the old name no longer match it.
#define FIELD(T, m) field<&T::m>(#m)
// The extra true marks a field whose key may be absent from an object; the record then keeps the
// member's own initialiser.
#define DEFAULTED(T, m) field<&T::m>(#m, true)

// Entry order carries meaning: field_for_key derives its numbers from it, and the array form is
// matched by position. Moving or inserting an entry shifts every later field. The tables are
// function-local statics, built on the first call, so the returned reference stays valid
// afterwards.
const codec::RecordDesc& AppSettings::desc() {
  static const codec::FieldDesc fields[] = {
      FIELD(A, company_name),
      FIELD(A, company_logo),
      FIELD(A, tax_id),
      FIELD(A, vat_included),
      FIELD(A, default_vat_rate),
      FIELD(A, netgsm_username),
      FIELD(A, netgsm_password),
      FIELD(A, netgsm_header),
      FIELD(A, netgsm_enabled),
      FIELD(A, smtp_host),
      FIELD(A, smtp_port),
      FIELD(A, smtp_username),
      FIELD(A, smtp_password),
      FIELD(A, smtp_from_name),
      FIELD(A, smtp_from_email),
      FIELD(A, smtp_enabled),
      FIELD(A, recovery_token),
      FIELD(A, is_first_run),
      FIELD(A, business_sector),
      FIELD(A, enabled_modules),
      FIELD(A, scale_mode),
      FIELD(A, scale_com_port),
      FIELD(A, scale_baud_rate),
      FIELD(A, scale_protocol),
      FIELD(A, scale_ip),
      FIELD(A, scale_port),
      FIELD(A, pos_enabled),
      FIELD(A, pos_ip),
      FIELD(A, pos_port),
      FIELD(A, pos_brand),
      FIELD(A, marketplace_trendyol_api),
      FIELD(A, marketplace_trendyol_secret),
      FIELD(A, marketplace_hepsiburada_api),
      FIELD(A, marketplace_hepsiburada_secret),
      FIELD(A, marketplace_n11_api),
      FIELD(A, marketplace_n11_secret),
      FIELD(A, gdrive_refresh_token),
      DEFAULTED(A, backup_configs),
      FIELD(A, receipt_header),
      FIELD(A, receipt_footer),
      FIELD(A, receipt_printer_mode),
      FIELD(A, receipt_printer_port),
      FIELD(A, receipt_printer_baud),
      FIELD(A, label_printer_mode),
      FIELD(A, label_printer_port),
      FIELD(A, label_printer_baud),
      FIELD(A, receipt_custom_html),
      FIELD(A, label_custom_html),
      FIELD(A, shortcuts),
  };
  // Stops the build when an entry is added or dropped without updating kFieldCount. It compares
  // counts only, so two swapped entries still pass.
  static_assert(std::size(fields) == kFieldCount);
  static const codec::RecordDesc d{"AppSettings", fields, /*array_fills_defaults=*/false};
  return d;
}

// An object without destination_path still decodes, but the array form needs all twelve elements,
// that one included.
const codec::RecordDesc& BackupConfig::desc() {
  static const codec::FieldDesc fields[] = {
      FIELD(B, id),
      FIELD(B, target),
      FIELD(B, frequency),
      FIELD(B, hour),
      DEFAULTED(B, destination_path),
      FIELD(B, ftp_host),
      FIELD(B, ftp_user),
      FIELD(B, ftp_pass),
      FIELD(B, cloud_token),
      FIELD(B, cloud_refresh_token),
      FIELD(B, last_run),
      FIELD(B, is_active),
  };
  static const codec::RecordDesc d{"BackupConfig", fields, /*array_fills_defaults=*/false};
  return d;
}

// These keys lack the prefix AppSettings uses: "mode" here is "scale_mode" there, so the two forms
// are not interchangeable.
const codec::RecordDesc& ScaleConfig::desc() {
  static const codec::FieldDesc fields[] = {
      FIELD(S, mode),     FIELD(S, com_port), FIELD(S, baud_rate),
      FIELD(S, protocol), FIELD(S, ip),       FIELD(S, port),
  };
  static const codec::RecordDesc d{"ScaleConfig", fields, /*array_fills_defaults=*/false};
  return d;
}

// Secret fields are passed on as the record holds them; seal_secrets has to run first when the
// output is meant for storage.
OJson BackupConfig::to_ojson() const { return codec::encode(*this); }
OJson AppSettings::to_ojson() const { return codec::encode(*this); }
std::string AppSettings::to_json() const { return dump_json(to_ojson()); }

// A parsed object presents its members in ascending byte order, so the first faulty member in
// that order is the one reported; a missing required key only counts once every member has
// been read. Errors carry no position.
Result<AppSettings> AppSettings::from_json_value(const Json& v) { return codec::decode<AppSettings>(v); }
Result<BackupConfig> BackupConfig::from_json(const Json& v) { return codec::decode<BackupConfig>(v); }
Result<ScaleConfig> ScaleConfig::from_json_value(const Json& v) { return codec::decode<ScaleConfig>(v); }

// Returns a one-based number, or nullopt for an unknown key: "company_name" is at index 0 and
// gives 1, "shortcuts" is last and gives 49.
std::optional<std::size_t> AppSettings::field_for_key(std::string_view key) {
  auto i = codec::field_index(desc(), key);
  if (!i) return std::nullopt;
  return *i + 1;
}

// Members not assigned here, such as smtp_port and backup_configs, keep their own initialisers.
AppSettings AppSettings::built_in_default() {
  AppSettings s;
  s.company_name = "Tarnik";
  s.vat_included = true;
  s.default_vat_rate = 20.0;
  s.netgsm_enabled = false;
  s.smtp_enabled = false;
  s.is_first_run = true;
  s.business_sector = "GENERAL";
  // Already holds "organization", so ensure_organization_module leaves this record unchanged.
  s.enabled_modules = {"pos", "stock", "crm", "service", "marketplace", "ai", "organization", "reports"};
  s.scale_mode = "SERIAL";
  s.scale_com_port = "COM1";
  s.scale_baud_rate = 9600;
  s.scale_protocol = "GENERIC";
  s.scale_port = 5000;
  s.pos_enabled = false;
  s.pos_port = 4000;
  s.pos_brand = "GENERIC";
  s.receipt_header = "TARNIK";
  s.receipt_footer = "Teşekkür Ederiz";
  s.receipt_printer_mode = "USB";
  s.receipt_printer_port = "USB001";
  s.receipt_printer_baud = 9600;
  s.label_printer_mode = "USB";
  s.label_printer_port = "USB001";
  s.label_printer_baud = 9600;
  return s;
}

// Safe to repeat, since a second call finds the entry and returns. The match is exact and
// case-sensitive.
void AppSettings::ensure_organization_module() {
  for (const auto& m : enabled_modules) {
    if (m == "organization") return;
  }
  // Goes last, keeping the existing order; an empty list becomes just this one module.
  enabled_modules.emplace_back("organization");
}

}  // namespace tarnik
