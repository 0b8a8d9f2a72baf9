// The marketplace order check against loopback fakes of the three order interfaces.
#include <gtest/gtest.h>

#include "backup/fakes.h"
#include "lib/core_state.h"
#include "sync/sync.h"

namespace tarnik::test {
namespace {

// One fake per marketplace, each answering its scripted status.
struct Markets {
  // The handlers read these through this at each request, so a test can change a status between
  // two checks without restarting a fake. They stand before the fakes so that they hold values
  // before a server can answer. The captured this also means a Markets must stay where it was
  // built.
  int trendyol = 200, hepsiburada = 200, n11 = 200;
  FakeHttp t{[this](const Seen&, httplib::Response& r) { r.status = trendyol; }};
  FakeHttp h{[this](const Seen&, httplib::Response& r) { r.status = hepsiburada; }};
  FakeHttp n{[this](const Seen&, httplib::Response& r) { r.status = n11; }};
  app_context::ServiceConfig svc() {
    // Just the three order origins are pointed at fakes; the rest of the config keeps what
    // services_at made of the port 9 address.
    auto c = services_at("http://127.0.0.1:9");
    c.trendyol_origin = t.origin();
    c.hepsiburada_origin = h.origin();
    c.n11_origin = n.origin();
    return c;
  }
};

// Each value is one the first test finds again in a request: the Trendyol key in the path, the
// Hepsiburada key in X-MerchantId, both Basic secrets unchanged after the word Basic, and the N11
// pair in its two headers.
AppSettings all_configured() {
  AppSettings s = AppSettings::built_in_default();
  s.marketplace_trendyol_api = "12345";
  s.marketplace_trendyol_secret = "dHk6c2Vj";
  s.marketplace_hepsiburada_api = "merchant-1";
  s.marketplace_hepsiburada_secret = "aGI6c2Vj";
  s.marketplace_n11_api = "n11key";
  s.marketplace_n11_secret = "n11secret";
  return s;
}

// The check must return true whatever the marketplaces answer, so failures can be told apart only
// by the returned text. EXPECT is used because ASSERT needs a function returning void. Callers
// must not be capturing stdout already, as gtest allows one capture at a time.
std::string check(const AppSettings& s, const app_context::ServiceConfig& svc) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(sync::sync_marketplace_orders(s, svc));
  return testing::internal::GetCapturedStdout();
}

TEST(MarketplaceCheck, each_configured_marketplace_gets_its_request_with_its_headers) {
  Markets m;
  const std::string out = check(all_configured(), m.svc());
  // Comparing the whole text also fixes the order of the three marketplaces and rules out extra
  // lines.
  EXPECT_EQ(out,
            "[Marketplace] Trendyol senkronizasyonu başlatılıyor...\n"
            "[Trendyol] Siparişler başarıyla kontrol edildi.\n"
            "[Marketplace] Hepsiburada senkronizasyonu başlatılıyor...\n"
            "[Hepsiburada] Siparişler başarıyla kontrol edildi.\n"
            "[Marketplace] N11 senkronizasyonu başlatılıyor...\n"
            "[N11] Sipariş paketleri başarıyla kontrol edildi.\n");
  // The count is asserted before indexing, since element 0 of an empty list is undefined. It also
  // proves that one check sends one request.
  ASSERT_EQ(m.t.seen().size(), 1u);
  const Seen t = m.t.seen()[0];
  EXPECT_EQ(t.method, "GET");
  EXPECT_EQ(t.path, "/integration/order/sellers/12345/orders");
  EXPECT_EQ(t.header("Authorization"), "Basic dHk6c2Vj");
  EXPECT_EQ(t.header("User-Agent"), "Tarnik-Integration/1.0");
  ASSERT_EQ(m.h.seen().size(), 1u);
  const Seen h = m.h.seen()[0];
  EXPECT_EQ(h.path, "/api/orders");
  EXPECT_EQ(h.header("Authorization"), "Basic aGI6c2Vj");
  EXPECT_EQ(h.header("X-MerchantId"), "merchant-1");
  ASSERT_EQ(m.n.seen().size(), 1u);
  const Seen n = m.n.seen()[0];
  EXPECT_EQ(n.path, "/rest/delivery/v1/shipmentPackages");
  EXPECT_EQ(n.header("appkey"), "n11key");
  EXPECT_EQ(n.header("appsecret"), "n11secret");
}

TEST(MarketplaceCheck, failures_are_logged_per_marketplace_and_never_stop_the_next) {
  Markets m;
  m.trendyol = 401;
  m.hepsiburada = 500;
  // 204 still counts as success, so N11 is not tied to 200 exactly.
  m.n11 = 204;
  EXPECT_EQ(check(all_configured(), m.svc()),
            "[Marketplace] Trendyol senkronizasyonu başlatılıyor...\n"
            "[Trendyol] API Hatası: 401 Unauthorized\n"
            "[Marketplace] Hepsiburada senkronizasyonu başlatılıyor...\n"
            "[Hepsiburada] Senkronizasyon başarısız.\n"
            "[Marketplace] N11 senkronizasyonu başlatılıyor...\n"
            "[N11] Sipariş paketleri başarıyla kontrol edildi.\n");

  // A redirect is a status, never followed with the credentials.
  m.trendyol = 302;
  m.n11 = 404;
  auto svc = m.svc();
  // Nothing listens here, so the request fails without a status. Hepsiburada logs the same line
  // for this as for the 500 above.
  svc.hepsiburada_origin = "http://127.0.0.1:" + std::to_string(closed_port());
  const std::string out = check(all_configured(), svc);
  EXPECT_NE(out.find("[Trendyol] API Hatası: 302 Found\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Hepsiburada] Senkronizasyon başarısız.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[N11] Senkronizasyon hatası.\n"), std::string::npos) << out;

  // Trendyol does tell the two apart: a status gives "API Hatası", no connection gives "Bağlantı
  // Hatası". Just the start of the line is matched.
  svc.trendyol_origin = svc.hepsiburada_origin;
  const std::string down = check(all_configured(), svc);
  EXPECT_NE(down.find("[Trendyol] Bağlantı Hatası: "), std::string::npos) << down;
}

TEST(MarketplaceCheck,
     unconfigured_marketplaces_are_skipped_and_unsafe_credentials_are_refused_before_sending) {
  Markets m;
  AppSettings s = AppSettings::built_in_default();
  s.marketplace_trendyol_api = "12345";
  s.marketplace_trendyol_secret = "";
  // N11 gets a secret on top of the defaults but no key. The empty output shows that half a pair
  // is skipped without even the start line.
  s.marketplace_n11_secret = "only-secret";
  EXPECT_EQ(check(s, m.svc()), "");

  s = all_configured();
  // Sent as it is, the line break would end the Authorization header and begin a second one. The
  // refusal names the header, and the check for X-Injected below proves that the value is not
  // echoed into the log.
  s.marketplace_trendyol_secret = "x\r\nX-Injected: 1";
  s.marketplace_hepsiburada_api = "m\n1";
  const std::string out = check(s, m.svc());
  EXPECT_NE(
      out.find("[Trendyol] Bağlantı Hatası: başlık değeri geçersiz karakter içeriyor (Authorization)\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("X-Injected"), std::string::npos);
  EXPECT_NE(out.find("[Hepsiburada] Senkronizasyon başarısız.\n"), std::string::npos);
  EXPECT_TRUE(m.t.seen().empty());
  EXPECT_TRUE(m.h.seen().empty());
  // N11 comes after two refusals and still gets its request. The count of one also confirms that
  // the first check of this test sent it nothing.
  ASSERT_EQ(m.n.seen().size(), 1u);

  s = all_configured();
  // The key becomes one path segment: each "/" turns into %2F, "?" into %3F and "=" into %3D, so
  // it can neither climb out of the path nor start a query.
  s.marketplace_trendyol_api = "1/../../x?a=b";
  check(s, m.svc());
  ASSERT_EQ(m.t.seen().size(), 1u);
  EXPECT_EQ(m.t.seen()[0].path, "/integration/order/sellers/1%2F..%2F..%2Fx%3Fa%3Db/orders");
}

TEST(MarketplaceCheck, the_command_needs_the_module_and_a_readable_settings_record) {
  Store store;
  auto db = handle_of(store);
  Markets m;
  AppSettings s = all_configured();
  // Module names are compared with case: "Marketplace" leaves the module off, "marketplace"
  // further down turns it on.
  s.enabled_modules = {"pos", "Marketplace"};
  {
    // The block ends the guard before the sync is handed the same database.
    auto g = db->lock();
    ASSERT_TRUE((*g)->save_app_settings(s));
  }
  auto r = sync::sync_marketplaces(db, m.svc());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Pazaryeri modülü aktif değil.");
  testing::internal::CaptureStdout();
  // With the module off, the command answers an error while the pass prints nothing.
  sync::marketplace_pass(db, m.svc());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  s.enabled_modules = {"marketplace"};
  // The secrets stay but the keys go, so no marketplace is asked. The command still reports
  // success.
  s.marketplace_trendyol_api.reset();
  s.marketplace_hepsiburada_api.reset();
  s.marketplace_n11_api.reset();
  {
    auto g = db->lock();
    ASSERT_TRUE((*g)->save_app_settings(s));
  }
  testing::internal::CaptureStdout();
  r = sync::sync_marketplaces(db, m.svc());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Pazaryeri senkronizasyonu başarıyla tamamlandı.");

  try {
    // An exception leaving the scope while the guard is alive is what poisons the lock. Catching
    // it lets the test go on with the poisoned handle.
    auto g = db->lock();
    throw 1;
  } catch (int) {
  }
  r = sync::sync_marketplaces(db, m.svc());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace tarnik::test

namespace tarnik::test {
namespace {

TEST(MarketplaceConfigs, a_platform_holds_one_row_and_its_secret_is_sealed_in_the_file) {
  Store store;
  const auto file = store.file();
  auto core = make_core();
  // The test keeps its own pointer to the state, so it can later lock the same database the
  // commands use.
  auto state = std::make_shared<CoreState>();
  state->app_data_dir = store.dir();
  state->db = handle_of(store);
  core->handle().manage(state);

  Json first = {{"id", ""},          {"platform", "TRENDYOL"},
                {"api_key", "111"},  {"api_secret", "gizli-Anahtar-42"},
                {"is_active", true}, {"last_sync", nullptr}};
  ASSERT_EQ(call(*core, "save_marketplace_config", {{"config", first}}).json, "null");
  // A copy differing in the key alone: the list must then hold one TRENDYOL row with "222", and
  // two rows in all with AMAZON.
  Json second = first;
  second["api_key"] = "222";
  ASSERT_TRUE(call(*core, "save_marketplace_config", {{"config", second}}).ok);
  Json amazon = {{"id", "amz"},           {"platform", "AMAZON"}, {"api_key", "k"},
                 {"api_secret", nullptr}, {"is_active", false},   {"last_sync", "2025-03-01T09:30:00.000Z"}};
  ASSERT_TRUE(call(*core, "save_marketplace_config", {{"config", amazon}}).ok);

  auto list = call(*core, "get_marketplace_configs");
  ASSERT_TRUE(list.ok) << list.json;
  Json rows = list.value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["platform"], "TRENDYOL");
  EXPECT_EQ(rows[0]["id"].get<std::string>().size(), 26u);
  EXPECT_EQ(rows[0]["api_key"], "222");
  EXPECT_EQ(rows[0]["api_secret"], "gizli-Anahtar-42");
  EXPECT_EQ(rows[1]["api_secret"], nullptr);
  EXPECT_EQ(rows[1]["last_sync"], "2025-03-01T09:30:00.000Z");
  EXPECT_EQ(rows[1]["is_active"], false);

  {
    auto g = state->db->lock();
    // Fresh rows may still sit in the write-ahead log. The checkpoint moves them into the main
    // file; without it the search there could pass merely because the row had not arrived.
    sqlite3_exec((*g)->conn(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(read_file(file).find("gizli-Anahtar-42"), std::string::npos);
  // The log is searched too, which covers pages the checkpoint may have left behind.
  EXPECT_EQ(read_file(file.string() + "-wal").find("gizli-Anahtar-42"), std::string::npos);

  // api_secret and last_sync are absent as well, yet the error names is_active alone.
  auto bad = call(*core, "save_marketplace_config",
                  {{"config", {{"id", ""}, {"platform", "N11"}, {"api_key", "k"}}}});
  EXPECT_EQ(bad.error(),
            "invalid args `config` for command `save_marketplace_config`: missing field `is_active`");
}

}  // namespace
}  // namespace tarnik::test
