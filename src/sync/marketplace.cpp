/*
 * Both entry points, marketplace_pass and sync_marketplaces, take a copy of the settings under the
 * database lock, let the lock go, test the module switch and hand the copy to
 * sync_marketplace_orders. That function sends one GET for each shop whose two credentials are
 * filled in. A request's outcome ends in a log line, so a shop that refuses does not turn the
 * returned Status into an error.
 */
#include <cstdio>

#include "http/http.h"
#include "sync/sync.h"

namespace tarnik::sync {

namespace {

constexpr long kTimeoutS = 30;
const char* kUserAgent = "Tarnik-Integration/1.0";

// Flushed line by line, since stdout is usually fully buffered when it goes to a pipe or a file.
void log_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// An absent setting and an empty one count the same; a shop with only one of its two values is
// skipped without a log line.
bool configured(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && !a->empty() && b && !b->empty();
}

// Sends one GET and answers the status, or the client's error text. Header values that HTTP
// cannot carry fail before anything is sent.
Result<long> get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                 const app_context::ServiceConfig& svc) {
  http::Request req;
  req.url = url;
  req.total_timeout_ms = kTimeoutS * 1000;
  req.user_agent = kUserAgent;
  req.read_body = false;
  for (const auto& [name, value] : headers) {
    // The error names the header and not its value, which keeps the credential out of the log.
    if (!http::header_value_ok(value)) return err("başlık değeri geçersiz karakter içeriyor (" + name + ")");
    req.headers.push_back(name + ": " + value);
  }
  req.ca_file = svc.ca_file;
  TARNIK_TRY_ASSIGN(const auto resp, http::send(req));
  // The status is handed on unjudged; callers must still test it with ok_status.
  return resp.status;
}

bool ok_status(long s) { return s >= 200 && s <= 299; }

}  // namespace

bool marketplace_enabled(const AppSettings& s) {
  for (const auto& m : s.enabled_modules)
    if (m == "marketplace") return true;
  return false;
}

Status sync_marketplace_orders(const AppSettings& s, const app_context::ServiceConfig& svc) {
  if (configured(s.marketplace_trendyol_api, s.marketplace_trendyol_secret)) {
    log_line("[Marketplace] Trendyol senkronizasyonu başlatılıyor...");
    // The key is part of the path here, so it goes through http::path_segment; the secret follows
    // "Basic " exactly as stored.
    auto r = get(svc.trendyol_origin + "/integration/order/sellers/" +
                     http::path_segment(*s.marketplace_trendyol_api) + "/orders",
                 {{"Authorization", "Basic " + *s.marketplace_trendyol_secret}}, svc);
    if (!r) {
      log_line("[Trendyol] Bağlantı Hatası: " + r.error());
    } else if (!ok_status(*r)) {
      log_line("[Trendyol] API Hatası: " + http::status_text(*r));
    } else {
      log_line("[Trendyol] Siparişler başarıyla kontrol edildi.");
    }
  }
  if (configured(s.marketplace_hepsiburada_api, s.marketplace_hepsiburada_secret)) {
    log_line("[Marketplace] Hepsiburada senkronizasyonu başlatılıyor...");
    auto r = get(svc.hepsiburada_origin + "/api/orders",
                 {{"Authorization", "Basic " + *s.marketplace_hepsiburada_secret},
                  {"X-MerchantId", *s.marketplace_hepsiburada_api}},
                 svc);
    // A failed request and a status outside 200 to 299 share one message. r is tested first
    // because *r is valid only when it holds a status.
    log_line(r && ok_status(*r) ? "[Hepsiburada] Siparişler başarıyla kontrol edildi."
                                : "[Hepsiburada] Senkronizasyon başarısız.");
  }
  if (configured(s.marketplace_n11_api, s.marketplace_n11_secret)) {
    log_line("[Marketplace] N11 senkronizasyonu başlatılıyor...");
    auto r = get(svc.n11_origin + "/rest/delivery/v1/shipmentPackages",
                 {{"appkey", *s.marketplace_n11_api}, {"appsecret", *s.marketplace_n11_secret}}, svc);
    log_line(r && ok_status(*r) ? "[N11] Sipariş paketleri başarıyla kontrol edildi."
                                : "[N11] Senkronizasyon hatası.");
  }
  return {};
}

void marketplace_pass(const DbHandle& db, const app_context::ServiceConfig& svc) {
  std::optional<AppSettings> settings;
  {
    // The guard lives only in this block. Three requests of up to 30 s each could otherwise keep
    // the database locked for 90 s.
    auto g = db->lock();
    if (!g) return;
    auto read = (*g)->get_app_settings();
    if (!read) return;
    settings = std::move(read).value();
  }
  if (marketplace_enabled(*settings)) (void)sync_marketplace_orders(*settings, svc);
}

// Does the same work as marketplace_pass, but a failed lock, a failed read or a disabled module
// comes back to the caller as an error.
Result<std::string> sync_marketplaces(const DbHandle& db, const app_context::ServiceConfig& svc) {
  std::optional<AppSettings> settings;
  {
    TARNIK_TRY_ASSIGN(auto g, db->lock());
    TARNIK_TRY_ASSIGN(settings, g->get_app_settings());
  }
  if (!marketplace_enabled(*settings)) return err("Pazaryeri modülü aktif değil.");
  TARNIK_TRY(sync_marketplace_orders(*settings, svc));
  return std::string("Pazaryeri senkronizasyonu başarıyla tamamlandı.");
}

}  // namespace tarnik::sync
