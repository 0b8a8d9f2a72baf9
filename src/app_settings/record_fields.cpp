// Field tables, the written form and the built-in record.
#include "app_settings/record_fields.h"

#include <array>

namespace tarnik {

namespace settings_detail {

namespace {

using P = Presence;
using A = AppSettings;
using B = BackupConfig;
using S = ScaleConfig;

const std::array<Field<A>, AppSettings::kFieldCount> kAppFields{{
    {"company_name", P::Required, &A::company_name},
    {"company_logo", P::Optional, &A::company_logo},
    {"tax_id", P::Optional, &A::tax_id},
    {"vat_included", P::Required, &A::vat_included},
    {"default_vat_rate", P::Required, &A::default_vat_rate},
    {"netgsm_username", P::Optional, &A::netgsm_username},
    {"netgsm_password", P::Optional, &A::netgsm_password},
    {"netgsm_header", P::Optional, &A::netgsm_header},
    {"netgsm_enabled", P::Required, &A::netgsm_enabled},
    {"smtp_host", P::Optional, &A::smtp_host},
    {"smtp_port", P::Optional, &A::smtp_port},
    {"smtp_username", P::Optional, &A::smtp_username},
    {"smtp_password", P::Optional, &A::smtp_password},
    {"smtp_from_name", P::Optional, &A::smtp_from_name},
    {"smtp_from_email", P::Optional, &A::smtp_from_email},
    {"smtp_enabled", P::Required, &A::smtp_enabled},
    {"recovery_token", P::Optional, &A::recovery_token},
    {"is_first_run", P::Required, &A::is_first_run},
    {"business_sector", P::Required, &A::business_sector},
    {"enabled_modules", P::Required, &A::enabled_modules},
    {"scale_mode", P::Required, &A::scale_mode},
    {"scale_com_port", P::Optional, &A::scale_com_port},
    {"scale_baud_rate", P::Optional, &A::scale_baud_rate},
    {"scale_protocol", P::Optional, &A::scale_protocol},
    {"scale_ip", P::Optional, &A::scale_ip},
    {"scale_port", P::Optional, &A::scale_port},
    {"pos_enabled", P::Required, &A::pos_enabled},
    {"pos_ip", P::Optional, &A::pos_ip},
    {"pos_port", P::Optional, &A::pos_port},
    {"pos_brand", P::Optional, &A::pos_brand},
    {"marketplace_trendyol_api", P::Optional, &A::marketplace_trendyol_api},
    {"marketplace_trendyol_secret", P::Optional, &A::marketplace_trendyol_secret},
    {"marketplace_hepsiburada_api", P::Optional, &A::marketplace_hepsiburada_api},
    {"marketplace_hepsiburada_secret", P::Optional, &A::marketplace_hepsiburada_secret},
    {"marketplace_n11_api", P::Optional, &A::marketplace_n11_api},
    {"marketplace_n11_secret", P::Optional, &A::marketplace_n11_secret},
    {"gdrive_refresh_token", P::Optional, &A::gdrive_refresh_token},
    {"backup_configs", P::Defaulted, &A::backup_configs},
    {"receipt_header", P::Optional, &A::receipt_header},
    {"receipt_footer", P::Optional, &A::receipt_footer},
    {"receipt_printer_mode", P::Optional, &A::receipt_printer_mode},
    {"receipt_printer_port", P::Optional, &A::receipt_printer_port},
    {"receipt_printer_baud", P::Optional, &A::receipt_printer_baud},
    {"label_printer_mode", P::Optional, &A::label_printer_mode},
    {"label_printer_port", P::Optional, &A::label_printer_port},
    {"label_printer_baud", P::Optional, &A::label_printer_baud},
    {"receipt_custom_html", P::Optional, &A::receipt_custom_html},
    {"label_custom_html", P::Optional, &A::label_custom_html},
    {"shortcuts", P::Optional, &A::shortcuts},
}};

const std::array<Field<B>, 12> kBackupFields{{
    {"id", P::Required, &B::id},
    {"target", P::Required, &B::target},
    {"frequency", P::Required, &B::frequency},
    {"hour", P::Required, &B::hour},
    {"destination_path", P::Defaulted, &B::destination_path},
    {"ftp_host", P::Optional, &B::ftp_host},
    {"ftp_user", P::Optional, &B::ftp_user},
    {"ftp_pass", P::Optional, &B::ftp_pass},
    {"cloud_token", P::Optional, &B::cloud_token},
    {"cloud_refresh_token", P::Optional, &B::cloud_refresh_token},
    {"last_run", P::Optional, &B::last_run},
    {"is_active", P::Required, &B::is_active},
}};

const std::array<Field<S>, 6> kScaleFields{{
    {"mode", P::Required, &S::mode},
    {"com_port", P::Required, &S::com_port},
    {"baud_rate", P::Required, &S::baud_rate},
    {"protocol", P::Required, &S::protocol},
    {"ip", P::Required, &S::ip},
    {"port", P::Required, &S::port},
}};

struct Expected {
  std::string operator()(std::string*) const { return "a string"; }
  std::string operator()(std::optional<std::string>*) const { return "a string"; }
  std::string operator()(bool*) const { return "a boolean"; }
  std::string operator()(double*) const { return "f64"; }
  std::string operator()(std::uint16_t*) const { return "u16"; }
  std::string operator()(std::optional<std::uint16_t>*) const { return "u16"; }
  std::string operator()(std::uint32_t*) const { return "u32"; }
  std::string operator()(std::optional<std::uint32_t>*) const { return "u32"; }
  std::string operator()(std::vector<std::string>*) const { return "a sequence"; }
  std::string operator()(std::vector<BackupConfig>*) const { return "a sequence"; }
  std::string operator()(std::optional<Json>*) const { return "any value"; }
};

// Writes one field's value; used with fields bound to a record that is only read.
struct Writer {
  OJson operator()(std::string* v) const { return *v; }
  OJson operator()(std::optional<std::string>* v) const { return *v ? OJson(**v) : OJson(nullptr); }
  OJson operator()(bool* v) const { return *v; }
  OJson operator()(double* v) const { return *v; }
  OJson operator()(std::uint16_t* v) const { return *v; }
  OJson operator()(std::optional<std::uint16_t>* v) const { return *v ? OJson(**v) : OJson(nullptr); }
  OJson operator()(std::uint32_t* v) const { return *v; }
  OJson operator()(std::optional<std::uint32_t>* v) const { return *v ? OJson(**v) : OJson(nullptr); }
  OJson operator()(std::vector<std::string>* v) const {
    OJson a = OJson::array();
    for (const auto& s : *v) a.push_back(s);
    return a;
  }
  OJson operator()(std::vector<BackupConfig>* v) const {
    OJson a = OJson::array();
    for (const auto& b : *v) a.push_back(b.to_ojson());
    return a;
  }
  // Objects inside are byte-ordered maps, so their members come out in that order.
  OJson operator()(std::optional<Json>* v) const { return *v ? OJson(**v) : OJson(nullptr); }
};

template <class R>
OJson write_record(const R& r) {
  R& rr = const_cast<R&>(r);  // bound fields are only read
  OJson o = OJson::object();
  for (const auto& f : Record<R>::fields()) o[std::string(f.key)] = std::visit(Writer{}, bind(rr, f));
  return o;
}

}  // namespace

std::span<const Field<AppSettings>> Record<AppSettings>::fields() { return kAppFields; }
std::span<const Field<BackupConfig>> Record<BackupConfig>::fields() { return kBackupFields; }
std::span<const Field<ScaleConfig>> Record<ScaleConfig>::fields() { return kScaleFields; }

std::string expected_text(const FieldRef& ref) { return std::visit(Expected{}, ref); }

std::string invalid_type(const std::string& found, std::string_view expected) {
  std::string t = "invalid type: " + found + ", expected ";
  t += expected;
  return t;
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }
std::string array_text(std::string_view name, std::size_t n) {
  return "struct " + std::string(name) + " with " + std::to_string(n) + " elements";
}

}  // namespace settings_detail

using namespace settings_detail;

OJson BackupConfig::to_ojson() const { return write_record(*this); }
OJson AppSettings::to_ojson() const { return write_record(*this); }
std::string AppSettings::to_json() const { return dump_json(to_ojson()); }

std::optional<std::size_t> AppSettings::field_for_key(std::string_view key) {
  auto i = field_index<AppSettings>(key);
  if (!i) return std::nullopt;
  return *i + 1;
}

AppSettings AppSettings::built_in_default() {
  AppSettings s;
  s.company_name = "Tarnik";
  s.vat_included = true;
  s.default_vat_rate = 20.0;
  s.netgsm_enabled = false;
  s.smtp_enabled = false;
  s.is_first_run = true;
  s.business_sector = "GENERAL";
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

void AppSettings::ensure_organization_module() {
  for (const auto& m : enabled_modules) {
    if (m == "organization") return;
  }
  enabled_modules.emplace_back("organization");
}

}  // namespace tarnik
