// The self-update extension: "check" reads the update manifest, "download_and_install"
// downloads the offered package, verifies its signature and puts it in place of the installed
// program. The next restart (process extension) executes that path anew.
//
// Manifest (JSON at the update endpoint):
//   {"version": "1.6.0", "date": "...", "body": "...",
//    "packages": {"linux-x86_64": {"url": "https://...", "signature": "<Base64>"}}}
// `date` and `body` are optional. Only a version strictly newer than the running one is offered.
//
// Keys. The public-key file is the 32 raw bytes of an Ed25519 public key; the `update_pubkey`
// setting is the Base64 of that file. A package's `signature` is the Base64 of the 64-byte
// Ed25519 detached signature (libsodium crypto_sign_detached) over the complete package file.
//
// Both calls do their network work on a thread of their own, so a slow server never holds up
// the page's other calls, and both have connect and total time-outs.
#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "http/http.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "shell/updater_internal.h"
#include "util/ascii.h"

namespace tarnik::shell {

namespace fs = std::filesystem;

namespace detail {

namespace {

fs::path resolve_own_program() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

}  // namespace

const fs::path& installed_program_path() {
  static const fs::path path = resolve_own_program();
  return path;
}

namespace {
// Resolved while the program is loaded, before any update can replace the file.
[[maybe_unused]] const fs::path& resolved_at_start = installed_program_path();

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  Version v;
  std::string_view core = s;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    std::string_view pre = s.substr(dash + 1);
    for (;;) {
      auto dot = pre.find('.');
      std::string_view id = pre.substr(0, dot);
      if (id.empty()) return std::nullopt;
      for (char c : id) {
        if (!(util::ascii_is_alnum(c) || c == '-')) return std::nullopt;
      }
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto n = number(core.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    if (dot != std::string_view::npos) core.remove_prefix(dot + 1);
  }
  return v;
}

int three_way(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse_version(a), y = parse_version(b);
  if (!x || !y) return std::nullopt;
  if (int c = three_way(std::tie(x->major, x->minor, x->patch), std::tie(y->major, y->minor, y->patch)))
    return c;
  // A pre-release is lower than its release.
  if (x->pre.empty() || y->pre.empty()) return three_way(y->pre.size(), x->pre.size());
  for (std::size_t i = 0; i < x->pre.size() && i < y->pre.size(); ++i) {
    const auto &p = x->pre[i], &q = y->pre[i];
    bool pn = all_digits(p), qn = all_digits(q);
    int c;
    if (pn && qn) {
      c = three_way(p.size(), q.size());
      if (c == 0) c = three_way(p, q);
    } else if (pn != qn) {
      c = pn ? -1 : 1;  // numeric identifiers are lower than alphanumeric ones
    } else {
      c = three_way(p, q);
    }
    if (c) return c;
  }
  return three_way(x->pre.size(), y->pre.size());
}

}  // namespace detail

namespace {

constexpr const char* kPlatformKey = "linux-x86_64";
constexpr std::size_t kMaxManifestBytes = 1 << 20;

// ---- settings ----------------------------------------------------------------------------

struct Settings {
  std::string endpoint;
  std::string pubkey;
  std::string ca_file;
  fs::path target;
};

Settings resolve_settings(const UpdaterOptions& o, const Context& ctx) {
  Settings s;
  if (o.endpoint) {
    s.endpoint = *o.endpoint;
  } else if (!ctx.config.updater.endpoints.empty()) {
    s.endpoint = ctx.config.updater.endpoints.front();
  }
  s.pubkey = o.pubkey ? *o.pubkey : ctx.config.updater.pubkey;
  s.ca_file = o.ca_file ? *o.ca_file : std::string();
  s.target = o.target ? *o.target : detail::installed_program_path();
  return s;
}

// ---- HTTP --------------------------------------------------------------------------------

// One GET through the program's HTTP client; a redirect may lead only to https.
http::Outcome fetch(const std::string& url, const Settings& s, const UpdaterOptions& o, long total_timeout_ms,
                    std::function<bool(std::string_view piece, curl_off_t content_length)> on_body) {
  http::Request req;
  req.url = url;
  req.user_agent = "Tarnik-Updater";
  req.ca_file = s.ca_file;
  req.connect_timeout_ms = static_cast<long>(o.connect_timeout.count());
  req.total_timeout_ms = total_timeout_ms;
  // A transfer that stalls for a minute ends well before its total time-out.
  req.stall_timeout_s = 60;
  req.follow_https_redirects = true;
  req.on_body = std::move(on_body);
  return http::perform(req);
}

std::string transport_text(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "zaman aşımı";
    case CURLE_COULDNT_CONNECT:
      return "bağlantı kurulamadı";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "sunucu adı çözülemedi";
    case CURLE_PARTIAL_FILE:
      return "bağlantı aktarım bitmeden kesildi";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      return std::string("güvenli bağlantı doğrulanamadı (") + curl_easy_strerror(code) + ")";
    default:
      return curl_easy_strerror(code);
  }
}

// ---- pending updates ---------------------------------------------------------------------

struct Pending {
  std::string version;
  std::string url;
  std::string signature;
};

struct State {
  UpdaterOptions options;
  std::mutex mu;
  std::uint32_t next_rid = 0;
  std::map<std::uint32_t, Pending> pending;
  std::mutex install_mu;  // one installation at a time
};

std::optional<std::string> text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

namespace detail {

Result<std::optional<ManifestOffer>> read_manifest(std::string_view body, std::string_view current) {
  OJson manifest = OJson::parse(body, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded() || !manifest.is_object())
    return err("Güncelleme bilgisi okunamadı: geçerli bir JSON nesnesi değil");
  Json m = manifest;
  auto version = text_member(m, "version");
  if (!version) return err("Güncelleme bilgisi okunamadı: sürüm numarası yok");
  auto order = compare_versions(*version, current);
  if (!order) {
    if (!compare_versions(current, current))
      return err("Güncelleme denetlenemedi: çalışan sürüm numarası geçersiz (" + std::string(current) + ")");
    return err("Güncelleme bilgisi okunamadı: sürüm numarası geçersiz (" + *version + ")");
  }
  if (*order <= 0) return std::optional<ManifestOffer>();

  auto packages = m.find("packages");
  if (packages == m.end() || !packages->is_object() || !packages->contains(kPlatformKey) ||
      !(*packages)[kPlatformKey].is_object())
    return err(std::string("Güncelleme bilgisi okunamadı: bu platform için paket yok (") + kPlatformKey +
               ")");
  const Json& pkg = (*packages)[kPlatformKey];
  auto url = text_member(pkg, "url");
  auto signature = text_member(pkg, "signature");
  if (!url || url->empty() || !signature || signature->empty())
    return err("Güncelleme bilgisi okunamadı: paket adresi veya imzası eksik");
  if (!http::url_allowed(*url))
    return err("Güncelleme paketi adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir");

  ManifestOffer offer;
  offer.version = *version;
  offer.url = *url;
  offer.signature = *signature;
  offer.date = m.contains("date") && m["date"].is_string() ? OJson(m["date"].get<std::string>()) : OJson();
  offer.body = m.contains("body") && m["body"].is_string() ? OJson(m["body"].get<std::string>()) : OJson();
  offer.raw = std::move(manifest);
  return std::optional<ManifestOffer>(std::move(offer));
}

}  // namespace detail

namespace {

// Null (no newer version), the update record, or the failure text.
Result<OJson> check(State& st, const Context& ctx) {
  Settings s = resolve_settings(st.options, ctx);
  if (s.endpoint.empty()) return OJson(nullptr);
  if (!http::url_allowed(s.endpoint))
    return err(
        "Güncelleme adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir (HTTP yalnızca bu bilgisayarda)");

  std::string body;
  bool too_big = false;
  auto f = fetch(s.endpoint, s, st.options, static_cast<long>(st.options.check_timeout.count()),
                 [&](std::string_view piece, curl_off_t) {
                   if (body.size() + piece.size() > kMaxManifestBytes) return !(too_big = true);
                   body.append(piece);
                   return true;
                 });
  if (too_big) return err("Güncelleme bilgisi okunamadı: yanıt çok büyük");
  if (f.code != CURLE_OK) return err("Güncelleme sunucusuna ulaşılamadı: " + transport_text(f.code));
  if (f.response.status != 200)
    return err("Güncelleme sunucusu beklenmeyen bir yanıt verdi: HTTP " + std::to_string(f.response.status));

  auto read = detail::read_manifest(body, ctx.package.version);
  if (!read) return std::move(read).take_error();
  if (!*read) return OJson(nullptr);
  detail::ManifestOffer& offer = **read;
  const std::string& current = ctx.package.version;

  std::uint32_t rid;
  {
    std::lock_guard l(st.mu);
    rid = ++st.next_rid;
    st.pending[rid] = Pending{offer.version, offer.url, offer.signature};
  }
  OJson record = OJson::object();
  record["rid"] = rid;
  record["currentVersion"] = current;
  record["version"] = offer.version;
  record["date"] = std::move(offer.date);
  record["body"] = std::move(offer.body);
  record["rawJson"] = std::move(offer.raw);
  return record;
}

// ---- install -----------------------------------------------------------------------------

std::optional<std::vector<unsigned char>> base64(const std::string& text) {
  // libsodium takes no null buffer, which an empty vector may hand it.
  if (text.empty()) return std::vector<unsigned char>();
  std::vector<unsigned char> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string sys_text(int e) { return std::strerror(e); }

}  // namespace

namespace detail {

Result<UpdateKeys> read_update_keys(std::string_view pubkey, std::string_view signature) {
  if (pubkey.empty()) return err("Güncelleme kurulamadı: güncelleme doğrulama anahtarı ayarlanmamış");
  auto key = base64(std::string(pubkey));
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
    return err("Güncelleme kurulamadı: güncelleme doğrulama anahtarı geçersiz");
  auto sig = base64(std::string(signature));
  if (!sig || sig->size() != crypto_sign_BYTES)
    return err("Güncelleme doğrulanamadı: paket imzası okunamadı");
  return UpdateKeys{std::move(*key), std::move(*sig)};
}

Status verify_package(std::span<const unsigned char> bytes, const UpdateKeys& keys) {
  if (crypto_sign_verify_detached(keys.signature.data(), bytes.data(), bytes.size(), keys.key.data()) != 0)
    return err("Güncelleme doğrulanamadı: paketin imzası geçersiz; program değiştirilmedi");
  return {};
}

}  // namespace detail

namespace {

using platform::UniqueFd;

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Verifies the file's whole content, as it now is on disk, against the signature.
Status verify_file(int fd, const detail::UpdateKeys& keys) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return err("Güncelleme doğrulanamadı: indirilen dosya okunamadı: " + sys_text(errno));
  auto size = static_cast<std::size_t>(st.st_size);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>("");
  void* map = nullptr;
  if (size > 0) {
    map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
      return err("Güncelleme doğrulanamadı: indirilen dosya okunamadı: " + sys_text(errno));
    bytes = static_cast<const unsigned char*>(map);
  }
  Status r = detail::verify_package(std::span(bytes, size), keys);
  if (map) ::munmap(map, size);
  return r;
}

using Progress = std::function<void(const OJson& message)>;

// Downloads the package beside the target, verifies it and renames it over the target.
//
// What a power loss leaves at each step: while downloading, or before the data reached the disk,
// a partial hidden temp file beside an untouched program; after the fsync but before the rename,
// a complete but unused temp file; after the rename, before the folder's fsync, either the old or
// the new name entry, each naming a complete file (the new one was synced before the rename);
// after the folder's fsync, the new program. The program file is never written in place.
Status install(State& st, const Settings& s, const Pending& p, const Progress& progress) {
  TARNIK_TRY_ASSIGN(const auto keys, detail::read_update_keys(s.pubkey, p.signature));
  if (s.target.empty()) return err("Güncelleme kurulamadı: programın yeri bulunamadı");
  if (!http::url_allowed(p.url))
    return err("Güncelleme paketi adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir");

  std::lock_guard install_lock(st.install_mu);
  fs::path dir = s.target.parent_path();
  std::string tmpl = (dir / ("." + s.target.filename().string() + ".update-XXXXXX")).string();
  // mkostemp creates the file with mode 0600: nothing downloaded is executable before it verifies.
  UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return err("Güncelleme kurulamadı: program klasörüne yazılamıyor (" + dir.string() +
               "): " + sys_text(errno));
  fs::path tmp = tmpl;
  struct Cleanup {
    fs::path path;
    bool armed = true;
    ~Cleanup() {
      if (armed) ::unlink(path.c_str());
    }
  } cleanup{tmp};

  std::uint64_t received = 0;
  bool started = false, too_big = false;
  int write_errno = 0;
  auto start = [&](curl_off_t length) {
    if (started) return;
    started = true;
    OJson data = OJson::object();
    data["contentLength"] = length >= 0 ? OJson(static_cast<std::uint64_t>(length)) : OJson();
    progress(OJson{{"event", "Started"}, {"data", std::move(data)}});
  };
  auto f = fetch(p.url, s, st.options, static_cast<long>(st.options.download_timeout.count()),
                 [&](std::string_view piece, curl_off_t length) {
                   start(length);
                   if (length >= 0 && static_cast<std::uint64_t>(length) > st.options.max_package_bytes)
                     too_big = true;
                   if (received + piece.size() > st.options.max_package_bytes) too_big = true;
                   if (too_big) return false;
                   if (!write_all(fd.get(), piece)) {
                     write_errno = errno;
                     return false;
                   }
                   received += piece.size();
                   progress(OJson{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
                   return true;
                 });
  if (too_big) return err("Güncelleme indirilemedi: paket izin verilen boyuttan büyük");
  if (write_errno) return err("Güncelleme kurulamadı: indirilen dosya yazılamadı: " + sys_text(write_errno));
  if (f.code != CURLE_OK) return err("Güncelleme indirilemedi: " + transport_text(f.code));
  if (f.response.status != 200)
    return err("Güncelleme indirilemedi: sunucu HTTP " + std::to_string(f.response.status) + " yanıtı verdi");
  start(static_cast<curl_off_t>(received));
  progress(OJson{{"event", "Finished"}});

  if (::fsync(fd.get()) != 0)
    return err("Güncelleme kurulamadı: indirilen dosya diske yazılamadı: " + sys_text(errno));
  TARNIK_TRY(verify_file(fd.get(), keys));
  if (::fchmod(fd.get(), 0755) != 0 || ::fsync(fd.get()) != 0)
    return err("Güncelleme kurulamadı: dosya izinleri ayarlanamadı: " + sys_text(errno));
  if (::close(fd.release()) != 0)
    return err("Güncelleme kurulamadı: indirilen dosya kapatılamadı: " + sys_text(errno));
  // rename() swaps the name atomically; the running process keeps its old file open.
  if (::rename(tmp.c_str(), s.target.c_str()) != 0)
    return err("Güncelleme kurulamadı: program değiştirilemedi: " + sys_text(errno));
  cleanup.armed = false;
  UniqueFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  return {};
}

// "__CHANNEL__:<id>" names a page callback; anything else: no channel.
std::optional<std::uint32_t> channel_id(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  std::string_view v = it->get_ref<const std::string&>();
  if (v.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  v.remove_prefix(kPrefix.size());
  std::uint32_t id = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return id;
}

std::optional<std::uint32_t> rid_arg(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  auto v = it->get<std::int64_t>();
  if (v < 0 || v > 0xffffffffLL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Plugin updater_plugin(UpdaterOptions options) {
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  Plugin p;
  p.name = "updater";
  p.commands["check"] = [state](Invoke&& call) {
    std::thread([state, app = call.app, reply = call.reply] {
      auto r = check(*state, app.context());
      if (!r) return reply.reject(r.error());
      reply.resolve(*r);
    }).detach();
  };
  p.commands["download_and_install"] = [state](Invoke&& call) {
    auto rid = rid_arg(call.args);
    if (!rid)
      return call.reply.reject(
          "invalid args `rid` for command `download_and_install`: command download_and_install missing "
          "required "
          "key rid");
    auto channel = channel_id(call.args, "onEvent");
    std::thread([state, app = call.app, reply = call.reply, rid = *rid, channel] {
      std::optional<Pending> pending;
      {
        std::lock_guard l(state->mu);
        if (auto it = state->pending.find(rid); it != state->pending.end()) pending = it->second;
      }
      if (!pending) return reply.reject("Güncelleme kaydı bulunamadı: önce güncelleme denetlenmeli");
      Progress progress = [&](const OJson& message) {
        if (channel) app.send_to_callback(*channel, message);
      };
      auto r = install(*state, resolve_settings(state->options, app.context()), *pending, progress);
      if (!r) return reply.reject(r.error());
      {
        std::lock_guard l(state->mu);
        state->pending.erase(rid);
      }
      reply.resolve(nullptr);
    }).detach();
  };
  // The records a check answered belong to the page that asked. The ids keep counting, so an
  // installation still running never takes a new page's record for its own.
  p.on_page_load = [state] {
    std::lock_guard l(state->mu);
    state->pending.clear();
  };
  return p;
}

}  // namespace tarnik::shell
