// Cloud sign-in: the OAuth authorisation-code flow with a loopback redirect, and the token
// endpoint calls it shares with the renewal of an expired access token.
//
// Each sign-in gets a fresh random state; the listener on 127.0.0.1:1425 accepts a callback only
// with that state, so no other local program or web page can link a drive of its choosing. The
// event keeps the provider tag as its state, which is what the page's handler expects.
#include <httplib.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

#include "backup/backup.h"
#include "util/crypto.h"

namespace tarnik::backup {

namespace {

const char* kProvider = "GDRIVE";
const char* kScope = "https://www.googleapis.com/auth/drive.file";
constexpr auto kSignInLifetime = std::chrono::minutes(10);
// How long a stop may take before the wait for the listener is reported.
constexpr auto kListenerStopDeadline = std::chrono::seconds(10);

const char* kPage =
    "<html><body style=\"font-family:sans-serif; text-align:center; padding-top:50px;\"><h1>Giriş "
    "Başarılı!</h1><p>Uygulamaya dönebilirsiniz. Bu pencereyi kapatabilirsiniz.</p><script>setTimeout(() => "
    "window.close(), 3000);</script></body></html>";

std::mutex g_opener_mu;
LinkOpener g_opener;
std::mutex g_address_mu;
std::string g_address = "127.0.0.1";

std::string sign_in_address() {
  std::lock_guard l(g_address_mu);
  return g_address;
}

Status default_opener(const std::string& url) { return platform::open_uri(url); }

std::string fresh_state() {
  unsigned char raw[16];
  util::random_bytes(raw, sizeof raw);
  static const char* hex = "0123456789abcdef";
  std::string out = std::string(kProvider) + "-";
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The value of `key` in a raw query text, as it stands (not decoded).
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// One pending sign-in: the listener's server, its thread, and a watchdog that ends it after
// its lifetime or on cancel.
class SignIn {
 public:
  SignIn(std::string state, EventSink events) : state_(std::move(state)), events_(std::move(events)) {}

  ~SignIn() {
    {
      std::lock_guard l(mu_);
      cancelled_ = true;
    }
    cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
  }

  // False when the port cannot be bound (the sign-in then ends silently).
  bool start() {
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      // SO_REUSEADDR lets a retry bind while the last sign-in's socket sits in TIME_WAIT;
      // SO_REUSEPORT is left off so no second listener can share the port.
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    server_.set_payload_max_length(8 * 1024);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    if (!server_.bind_to_port(sign_in_address(), kOAuthPort)) return false;
    listener_ = std::thread([this] {
      server_.listen_after_bind();
      {
        std::lock_guard l(mu_);
        listener_done_ = true;
      }
      cv_.notify_all();
    });
    watchdog_ = std::thread([this] {
      std::unique_lock l(mu_);
      cv_.wait_for(l, kSignInLifetime, [this] { return cancelled_ || served_; });
      // stop() does nothing until the listener runs, so a sign-in cancelled at once asks
      // again until the listener has ended; its thread says so. Past the deadline the wait is
      // reported once: the listener cannot be left behind, it uses this object.
      const auto deadline = std::chrono::steady_clock::now() + kListenerStopDeadline;
      bool reported = false;
      while (!listener_done_) {
        l.unlock();
        server_.stop();
        l.lock();
        cv_.wait_for(l, std::chrono::milliseconds(5), [this] { return listener_done_; });
        if (!listener_done_ && !reported && std::chrono::steady_clock::now() > deadline) {
          std::fprintf(stderr, "[Backup] Oturum açma dinleyicisi durdurulamadı, bekleniyor.\n");
          reported = true;
        }
      }
      l.unlock();
      listener_.join();
    });
    return true;
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::string_view target = req.target;
    auto q = target.find('?');
    std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    auto state = query_value(query, "state");
    auto code = query_value(query, "code");
    if (!state || !util::constant_time_equal(*state, state_)) {
      res.status = 400;
      res.set_header("Connection", "close");
      res.set_content("Geçersiz oturum açma isteği.", "text/plain; charset=utf-8");
      return;
    }
    {
      std::lock_guard l(mu_);
      if (served_) {
        res.status = 410;
        return;
      }
      served_ = true;
    }
    if (code) {
      OJson payload = OJson::object();
      payload["code"] = *code;
      payload["state"] = kProvider;
      if (events_) events_("oauth://callback", payload);
    }
    res.set_header("Connection", "close");
    res.set_content(kPage, "text/html; charset=utf-8");
    cv_.notify_all();
  }

  std::string state_;
  EventSink events_;
  httplib::Server server_;
  std::thread listener_;
  std::thread watchdog_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  bool served_ = false;
  bool listener_done_ = false;
};

std::mutex g_sign_in_mu;
std::unique_ptr<SignIn> g_sign_in;

}  // namespace

OJson to_json(const CloudTokens& t) {
  OJson j = OJson::object();
  j["access_token"] = t.access_token;
  j["refresh_token"] = t.refresh_token ? OJson(*t.refresh_token) : OJson(nullptr);
  return j;
}

void set_link_opener(LinkOpener opener) {
  std::lock_guard l(g_opener_mu);
  g_opener = std::move(opener);
}

void set_sign_in_address(std::string ip) {
  std::lock_guard l(g_address_mu);
  g_address = std::move(ip);
}

void cancel_sign_in() {
  std::unique_ptr<SignIn> old;
  {
    std::lock_guard l(g_sign_in_mu);
    old = std::move(g_sign_in);
  }
}

Result<std::string> authenticate_cloud(const std::string& provider, EventSink events,
                                       const app_context::ServiceConfig& svc) {
  std::printf("[Auth] %s için oturum açma isteği başlatılıyor...\n", provider.c_str());
  std::fflush(stdout);
  if (provider != kProvider) return err("Bilinmeyen bulut sağlayıcı");
  if (svc.oauth_client_id.empty() || svc.oauth_client_secret.empty())
    return err("Bulut hesabı bağlanamıyor: OAuth istemci bilgileri bu kurulumda tanımlı değil.");
  if (!http::origin_allowed(svc.oauth_consent_origin))
    return err("Bulut hesabı bağlanamıyor: onay sayfası adresi geçerli bir https kaynağı değil.");

  const std::string state = fresh_state();
  const std::string url = svc.oauth_consent_origin + "/o/oauth2/v2/auth?client_id=" + svc.oauth_client_id +
                          "&scope=" + kScope + "&response_type=code&redirect_uri=" + kRedirectUri +
                          "&state=" + state + "&access_type=offline&prompt=consent";
  {
    // A new sign-in replaces a pending one: its listener is closed and the port taken anew.
    cancel_sign_in();
    auto next = std::make_unique<SignIn>(state, std::move(events));
    std::lock_guard l(g_sign_in_mu);
    if (next->start()) g_sign_in = std::move(next);
  }
  LinkOpener opener;
  {
    std::lock_guard l(g_opener_mu);
    opener = g_opener ? g_opener : LinkOpener(default_opener);
  }
  TARNIK_TRY(opener(url));
  return std::string("TARAYICI_ACILDI");
}

namespace {

// POSTs the client's credentials and `grant` (the remaining form fields) to the token
// endpoint and reads its answer as JSON. Failures of the request carry `prefix`.
Result<Json> token_request(const std::string& grant, const std::string& prefix,
                           const app_context::ServiceConfig& svc) {
  if (!http::origin_allowed(svc.oauth_token_origin))
    return err(prefix + "token adresi geçerli bir https kaynağı değil");
  http::Request req;
  req.method = "POST";
  req.url = svc.oauth_token_origin + "/token";
  req.headers = {"Content-Type: application/x-www-form-urlencoded"};
  req.body = "client_id=" + http::form_encode(svc.oauth_client_id) +
             "&client_secret=" + http::form_encode(svc.oauth_client_secret) + "&" + grant;
  req.ca_file = svc.ca_file;
  auto resp = http::send(req);
  if (!resp) return err(prefix + resp.error());
  Json j = Json::parse(resp->body, nullptr, false);
  if (j.is_discarded()) return err("Yanıt JSON olarak çözümlenemedi");
  return j;
}

std::optional<std::string> string_member(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<CloudTokens> exchange_code_for_token(const std::string& provider, const std::string& code,
                                            const app_context::ServiceConfig& svc) {
  if (provider != kProvider) return err("Bilinmeyen sağlayıcı");
  if (svc.oauth_client_id.empty() || svc.oauth_client_secret.empty())
    return err("Bağlantı hatası: OAuth istemci bilgileri bu kurulumda tanımlı değil");
  // The code arrives as it stood in the redirect's query; it is decoded once so the token
  // endpoint gets the code it issued.
  TARNIK_TRY_ASSIGN(const Json j, token_request("code=" + http::form_encode(http::percent_decode(code)) +
                                                    "&grant_type=authorization_code&redirect_uri=" +
                                                    http::form_encode(kRedirectUri),
                                                "Bağlantı hatası: ", svc));
  if (auto at = string_member(j, "access_token")) {
    std::printf("[Auth] %s token başarıyla alındı.\n", provider.c_str());
    std::fflush(stdout);
    return CloudTokens{std::move(*at), string_member(j, "refresh_token")};
  }
  if (auto d = string_member(j, "error_description")) return err("Token hatası: " + *d);
  return err("Token hatası: Bilinmeyen hata");
}

Result<std::string> refresh_access_token(const std::string& refresh_token,
                                         const app_context::ServiceConfig& svc) {
  if (svc.oauth_client_id.empty() || svc.oauth_client_secret.empty())
    return err("OAuth istemci bilgileri bu kurulumda tanımlı değil");
  TARNIK_TRY_ASSIGN(const Json j, token_request("refresh_token=" + http::form_encode(refresh_token) +
                                                    "&grant_type=refresh_token",
                                                "Token yenileme hatası: ", svc));
  if (auto at = string_member(j, "access_token")) return std::move(*at);
  return err("Yeni access token alınamadı.");
}

}  // namespace tarnik::backup
