// Cloud sign-in: the consent address, the loopback listener on the fixed port 1425 (at a
// loopback address of this test's own) and the code exchange against a loopback fake of the
// token endpoint.
#include <gtest/gtest.h>

#include <regex>

#include "backup/fakes.h"

namespace tarnik::test {
namespace {

struct OpenedUrls {
  std::mutex mu;
  std::vector<std::string> urls;
  // The listener's address while the test runs.
  const std::string listener = own_loopback();
  OpenedUrls() {
    backup::set_sign_in_address(listener);
    backup::set_link_opener([this](const std::string& url) -> Status {
      std::lock_guard l(mu);
      urls.push_back(url);
      return {};
    });
  }
  ~OpenedUrls() {
    backup::set_link_opener(nullptr);
    backup::cancel_sign_in();
    backup::set_sign_in_address("127.0.0.1");
  }
  std::string last() {
    std::lock_guard l(mu);
    return urls.empty() ? "" : urls.back();
  }
};

// The sign-in's events, sent on to the page as the program sends them.
backup::EventSink events_of(shell::AppCore& core) {
  return [app = core.handle()](std::string_view event, const OJson& payload) { app.emit(event, payload); };
}

std::string state_of(const std::string& url) {
  std::smatch m;
  std::regex_search(url, m, std::regex("[?&]state=([^&]*)"));
  return m.size() > 1 ? m[1].str() : "";
}

// One port for the whole flow, so all listener checks live in this one test.
TEST(CloudSignIn, only_a_callback_with_the_pending_state_emits_the_event_and_the_browser_gets_the_page) {
  OpenedUrls opened;
  auto core = make_core();
  RecordingHost host;
  core->set_host(&host);
  const auto svc = services_at("http://127.0.0.1:9");

  testing::internal::CaptureStdout();
  auto r = backup::authenticate_cloud("GDRIVE", events_of(*core), svc);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Auth] GDRIVE için oturum açma isteği başlatılıyor...\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "TARAYICI_ACILDI");
  const std::string url = opened.last();
  const std::string state = state_of(url);
  EXPECT_TRUE(std::regex_match(state, std::regex("GDRIVE-[0-9a-f]{32}"))) << url;
  EXPECT_EQ(
      url,
      "http://127.0.0.1:9/o/oauth2/v2/auth?client_id=client-id.apps.example&scope=https://www.googleapis.com/"
      "auth/drive.file&response_type=code&redirect_uri=http://localhost:1425&state=" +
          state + "&access_type=offline&prompt=consent");

  httplib::Client browser(opened.listener, backup::kOAuthPort);
  // The fixed state of old, a forged or a missing state: refused, no event, still listening.
  const std::vector<std::string> forged = {"/?state=GDRIVE&code=evil", "/?code=evil",
                                           "/?state=" + state + "x&code=e"};
  for (const std::string& target : forged) {
    auto res = browser.Get(target);
    ASSERT_TRUE(res) << target;
    EXPECT_EQ(res->status, 400) << target;
  }
  EXPECT_TRUE(host.take().empty());

  // A real browser's request is long; the whole of it is read before the answer.
  httplib::Headers many;
  for (int i = 0; i < 40; ++i) many.emplace("X-Filler-" + std::to_string(i), std::string(60, 'f'));
  auto res = browser.Get("/?state=" + state + "&code=4%2F0AbC-x&scope=x", many);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find("<h1>Giriş Başarılı!</h1>"), std::string::npos);
  EXPECT_EQ(res->body.size(), 244u);
  auto events = host.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "oauth://callback");
  EXPECT_EQ(events[0].second, R"({"code":"4%2F0AbC-x","state":"GDRIVE"})");

  // One callback per sign-in: the port is closed afterwards.
  EXPECT_TRUE(eventually([&] { return !can_connect(opened.listener, backup::kOAuthPort); }));

  // A new sign-in binds again at once (the last one's socket is in TIME_WAIT), and replaces a
  // pending one: the first state is no longer accepted.
  ASSERT_TRUE(backup::authenticate_cloud("GDRIVE", events_of(*core), svc));
  const std::string first = state_of(opened.last());
  ASSERT_TRUE(backup::authenticate_cloud("GDRIVE", events_of(*core), svc));
  const std::string second = state_of(opened.last());
  EXPECT_NE(first, second);
  httplib::Client again(opened.listener, backup::kOAuthPort);
  auto stale = again.Get("/?state=" + first + "&code=a");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 400);
  // Consent refused: the page, no event, and the sign-in is over.
  auto refused = again.Get("/?error=access_denied&state=" + second);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  EXPECT_TRUE(host.take().empty());

  // A browser that cannot be opened is the answer; the listener keeps waiting.
  backup::set_link_opener(
      [](const std::string&) -> Status { return err("Bağlantı açılamadı: tarayıcı yok"); });
  testing::internal::CaptureStdout();
  auto failed = backup::authenticate_cloud("GDRIVE", events_of(*core), svc);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Bağlantı açılamadı: tarayıcı yok");
  EXPECT_TRUE(eventually([&] { return can_connect(opened.listener, backup::kOAuthPort); }));
}

TEST(CloudSignIn, an_unknown_provider_or_a_missing_client_opens_nothing) {
  OpenedUrls opened;
  auto core = make_core();
  testing::internal::CaptureStdout();
  auto r = backup::authenticate_cloud("gdrive", events_of(*core), services_at("http://127.0.0.1:9"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Auth] gdrive için oturum açma isteği başlatılıyor...\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bilinmeyen bulut sağlayıcı");
  EXPECT_TRUE(opened.urls.empty());

  app_context::ServiceConfig unconfigured = services_at("http://127.0.0.1:9");
  unconfigured.oauth_client_secret.clear();
  testing::internal::CaptureStdout();
  r = backup::authenticate_cloud("GDRIVE", events_of(*core), unconfigured);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bulut hesabı bağlanamıyor: OAuth istemci bilgileri bu kurulumda tanımlı değil.");
  EXPECT_TRUE(opened.urls.empty());
}

TEST(CloudSignIn, the_code_exchange_posts_the_form_and_answers_the_tokens_or_the_exact_error) {
  struct Reply {
    int status;
    std::string body;
  };
  Reply reply{200, R"({"access_token":"at","refresh_token":"rt","expires_in":3599})"};
  FakeHttp token([&](const Seen&, httplib::Response& res) {
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  });
  const auto svc = services_at(token.origin());

  testing::internal::CaptureStdout();
  auto r = backup::exchange_code_for_token("GDRIVE", "4%2F0AbC", svc);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Auth] GDRIVE token başarıyla alındı.\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(dump_json(backup::to_json(*r)), R"({"access_token":"at","refresh_token":"rt"})");
  auto seen = token.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/token");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The code reaches the endpoint as issued ("4/0AbC"), encoded once for the form.
  EXPECT_EQ(seen[0].body,
            "client_id=client-id.apps.example&client_secret=client-secret_35&code=4%2F0AbC"
            "&grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A1425");

  struct Case {
    Reply reply;
    std::string expect;  // "" = tokens with a null refresh token
  } cases[] = {
      {{200, R"({"access_token":"only"})"}, ""},
      {{400, R"({"error":"invalid_grant","error_description":"Bad Request"})"}, "Token hatası: Bad Request"},
      {{400, R"({"error":"x"})"}, "Token hatası: Bilinmeyen hata"},
      {{200, R"({"access_token":5})"}, "Token hatası: Bilinmeyen hata"},
      {{502, "<html>"}, "Yanıt JSON olarak çözümlenemedi"},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    testing::internal::CaptureStdout();
    auto t = backup::exchange_code_for_token("GDRIVE", "c", svc);
    testing::internal::GetCapturedStdout();
    if (c.expect.empty()) {
      ASSERT_TRUE(t) << t.error();
      EXPECT_EQ(dump_json(backup::to_json(*t)), R"({"access_token":"only","refresh_token":null})");
    } else {
      ASSERT_FALSE(t) << c.reply.body;
      EXPECT_EQ(t.error(), c.expect);
    }
  }
  auto unknown = backup::exchange_code_for_token("gdrive", "c", svc);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Bilinmeyen sağlayıcı");
  auto down = backup::exchange_code_for_token(
      "GDRIVE", "c", services_at("http://127.0.0.1:" + std::to_string(closed_port())));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().rfind("Bağlantı hatası: ", 0), 0u) << down.error();
  EXPECT_EQ(down.error().find("client-secret_35"), std::string::npos);
}

}  // namespace
}  // namespace tarnik::test
