// The dev host: the shared core served over loopback HTTP instead of a window.
//
// GET /...           the asset table, with the page interface object put first into index.html
// POST /__ipc        one call {"cmd","args"} -> {"ok":true,"value":V} | {"ok":false,"error":E}
// GET /__events      Server-Sent Events, one "data: {"event":N,"payload":P}" per native event
//
// Every request must carry our own loopback Host (and Origin, when present), which keeps other
// web sites out through DNS rebinding; calls and the event stream also need the token.
//
// Each connection is served on a thread of its own (up to a limit); the number of event streams
// is capped and request reads time out quickly, so neither streams nor slow clients starve calls.
// Calls are routed on one delivery thread in arrival order, so synchronous commands run one at
// a time as they do in the window; the HTTP worker that received a call waits for its answer.
// Asynchronous commands answer later from their task, which frees the delivery thread at once.
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "shell/plugins_internal.h"
#include "shell/quit_signals.h"
#include "shell/shell.h"
#include "util/ascii.h"
#include "util/panic.h"

namespace tarnik::shell {

namespace {

// The dev server of the front end (npm run dev), whose proxy forwards the page's calls here.
constexpr int kViteDevPort = 1420;

std::string random_token() {
  if (sodium_init() < 0) panic("libsodium could not be initialised");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool token_matches(std::string_view expected, std::string_view given) {
  if (expected.empty() || given.size() != expected.size()) return false;
  return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

// "host:port" by appends: GCC 12 at -O2 takes `":" + std::to_string(port)` for an overlapping
// copy (a false -Wrestrict).
std::string with_port(std::string_view host, int port) {
  std::string s(host);
  s += ':';
  s += std::to_string(port);
  return s;
}

bool host_allowed(std::string_view host_header, int port) {
  std::string h = util::ascii_lower(host_header);
  return h == with_port("127.0.0.1", port) || h == with_port("localhost", port);
}

bool origin_allowed(std::string_view origin, int port) {
  std::string o = util::ascii_lower(origin);
  for (int allowed_port : {port, kViteDevPort}) {
    if (o == with_port("http://127.0.0.1", allowed_port) || o == with_port("http://localhost", allowed_port))
      return true;
  }
  return false;
}

std::string with_page_interface(std::string_view html, std::string_view script) {
  std::string tag = "<script>" + std::string(script) + "</script>";
  std::string out(html);
  auto head = util::ascii_lower(html).find("<head>");
  if (head == std::string::npos) return tag + out;
  out.insert(head + 6, tag);
  return out;
}

std::string event_line(std::string_view event, std::string_view payload_json) {
  return "data: {\"event\":" + dump_json(OJson(std::string(event))) +
         ",\"payload\":" + std::string(payload_json) + "}\n\n";
}

using namespace std::chrono_literals;

// The server's workers: one thread for each connection being served, grown on demand up to
// kMaxWorkers and kept for the next ones. An open event stream or a client that sends its
// request slowly holds only its own thread, so calls are never kept waiting behind them.
class GrowingPool final : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kMaxWorkers = 256;

  void enqueue(std::function<void()> fn) override {
    std::lock_guard l(mu_);
    tasks_.push_back(std::move(fn));
    if (idle_ < tasks_.size() && workers_.size() < kMaxWorkers) {
      workers_.emplace_back([this] { work(); });
    } else {
      cv_.notify_one();
    }
  }

  // Runs what is queued, then ends every worker.
  void shutdown() override {
    std::vector<std::thread> workers;
    {
      std::lock_guard l(mu_);
      stop_ = true;
      workers.swap(workers_);
    }
    cv_.notify_all();
    for (auto& t : workers) t.join();
  }

 private:
  void work() {
    std::unique_lock l(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(l, [&] { return stop_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;
      auto fn = std::move(tasks_.front());
      tasks_.pop_front();
      l.unlock();
      fn();
      l.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stop_ = false;
};

// How many event streams may be open at once; a page opens one. More are refused with 503.
constexpr std::size_t kMaxEventStreams = 64;
constexpr const char* kTooManyStreamsText = "Too many event streams\n";
// How long the host waits for the next bytes of a request before it closes the connection.
constexpr auto kRequestReadTimeout = std::chrono::seconds(2);

// One connected /__events client: the lines waiting to be written to it.
struct EventStream {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> lines;
  bool closed = false;

  void push(const std::string& line) {
    {
      std::lock_guard l(mu);
      if (closed) return;
      lines.push_back(line);
    }
    cv.notify_one();
  }
  void close() {
    {
      std::lock_guard l(mu);
      closed = true;
    }
    cv.notify_all();
  }
  // The next line; an empty text after `wait` without one (a keep-alive is due); nullopt once
  // closed.
  std::optional<std::string> next(std::chrono::milliseconds wait) {
    std::unique_lock l(mu);
    cv.wait_for(l, wait, [&] { return closed || !lines.empty(); });
    if (closed) return std::nullopt;
    if (lines.empty()) return std::string();
    std::string line = std::move(lines.front());
    lines.pop_front();
    return line;
  }
};

// Set once, by a signal or an exit or restart asked for; the host's loop waits on it.
class StopFlag {
 public:
  void request(int code) {
    {
      std::lock_guard l(mu_);
      if (stopped_) return;
      stopped_ = true;
      code_ = code;
    }
    cv_.notify_all();
  }
  void wait() const {
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return stopped_; });
  }
  int code() const {
    std::lock_guard l(mu_);
    return code_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopped_ = false;
  int code_ = 0;
};

class DevHost final : public Host {
 public:
  explicit DevHost(std::string title) : title_(std::move(title)) {}

  StopFlag& stop_flag() { return stop_; }

  void deliver_event(const std::string& event, const std::string& payload_json) override {
    std::string line = event_line(event, payload_json);
    std::lock_guard l(mu_);
    for (auto& s : streams_) s->push(line);
  }
  void exit(int code) override { stop_.request(code); }
  void restart() override { stop_.request(0); }
  void focus_main_window() override {}
  std::optional<OJson> window_query(std::string_view command, const Json& /*args*/) override {
    if (command == "title") return OJson(title_);
    return std::nullopt;
  }

  // nullptr when kMaxEventStreams are open already. Once the quit has closed the streams, a
  // new one is closed at once: it would hold its worker, which the quit waits for.
  std::shared_ptr<EventStream> open_stream() {
    auto s = std::make_shared<EventStream>();
    std::lock_guard l(mu_);
    if (streams_closed_) {
      s->close();
      return s;
    }
    if (streams_.size() >= kMaxEventStreams) return nullptr;
    streams_.insert(s);
    return s;
  }
  void close_stream(const std::shared_ptr<EventStream>& s) {
    s->close();
    std::lock_guard l(mu_);
    streams_.erase(s);
  }
  void close_all_streams() {
    std::lock_guard l(mu_);
    streams_closed_ = true;
    for (auto& s : streams_) s->close();
    streams_.clear();
  }

 private:
  std::string title_;
  StopFlag stop_;
  std::mutex mu_;
  std::set<std::shared_ptr<EventStream>> streams_;
  bool streams_closed_ = false;
};

// The answer of one call, waited for by the HTTP worker that received it: whole, or in parts
// as the command writes it.
struct PendingAnswer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::pair<bool, std::string>> answer;
  bool in_parts = false;
  std::deque<std::string> parts;  // written by the command, not yet sent
  bool parts_ended = false;
  std::optional<std::string> parts_error;

  void set(bool ok, std::string json_text) {
    {
      std::lock_guard l(mu);
      answer.emplace(ok, std::move(json_text));
    }
    cv.notify_all();
  }
  void add_part(std::string text, bool end, std::optional<std::string> error) {
    {
      std::lock_guard l(mu);
      in_parts = true;
      if (!text.empty()) parts.push_back(std::move(text));
      if (end) {
        parts_ended = true;
        parts_error = std::move(error);
      }
    }
    cv.notify_all();
  }
  enum class Came { whole, parts };
  // Waits without a time limit, as the window does, for the answer or its first part, also
  // through the quit: a call at work then is not answered before it ends, so a save it made is
  // never told as failed. The quit's bound ends the process if the answer never comes.
  Came wait() {
    std::unique_lock l(mu);
    cv.wait(l, [&] { return answer || in_parts; });
    return in_parts ? Came::parts : Came::whole;
  }
  // The next part: a piece of text; or nullopt with `error` empty at the end, set when the
  // answer failed. Waits as above.
  std::optional<std::string> next_part(std::optional<std::string>& error) {
    std::unique_lock l(mu);
    cv.wait(l, [&] { return !parts.empty() || parts_ended; });
    if (!parts.empty()) {
      std::string piece = std::move(parts.front());
      parts.pop_front();
      return piece;
    }
    error = parts_error;
    return std::nullopt;
  }
};

// The calls being answered. The server writes an answer through its provider only while it
// runs: once stopped, it sends the headers and stops before the body. So the quit closes this
// first and waits for the answers under way; a call that comes after is answered as a plain
// body, which the server writes whole even then.
class Answering {
 public:
  // Whether the call counts (the quit has not closed it yet); a counted call is left once its
  // answer is written, or is not written.
  bool enter() {
    std::lock_guard l(mu_);
    if (closed_) return false;
    ++under_way_;
    return true;
  }
  void leave() {
    {
      std::lock_guard l(mu_);
      --under_way_;
    }
    cv_.notify_all();
  }
  void close_and_wait() {
    std::unique_lock l(mu_);
    closed_ = true;
    cv_.wait(l, [&] { return under_way_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int under_way_ = 0;
  bool closed_ = false;
};

// Leaves Answering when the last copy goes: the one the response's provider keeps, or this one
// if no provider took it.
class Counted {
 public:
  explicit Counted(Answering& answering) : left_(new Leave{answering}) {}
  ~Counted() = default;
  Counted(const Counted&) = default;
  Counted& operator=(const Counted&) = default;

 private:
  struct Leave {
    Answering& answering;
    ~Leave() { answering.leave(); }
  };
  std::shared_ptr<Leave> left_;
};

// An answer in parts goes out chunked as the command writes it: the envelope's head, the
// parts, the closing brace. An answer that fails after its first parts cannot be taken back:
// the response is cut off before its end, so the page sees a failed call, never a short list,
// and the cause goes to the log.
void send_parts(httplib::Response& res, std::shared_ptr<PendingAnswer> pending, std::string cmd,
                Counted counted) {
  auto head_sent = std::make_shared<bool>(false);
  auto provider = [pending, head_sent, cmd](size_t /*offset*/, httplib::DataSink& sink) {
    if (!*head_sent) {
      *head_sent = true;
      const std::string_view head = reply_envelope_head(true);
      return sink.write(head.data(), head.size());
    }
    std::optional<std::string> error;
    auto piece = pending->next_part(error);
    if (piece) return sink.write(piece->data(), piece->size());
    if (error) {
      std::fprintf(stderr, "devhost: %s failed while its answer was being sent: %s\n", cmd.c_str(),
                   error->c_str());
      return false;
    }
    if (!sink.write("}", 1)) return false;
    sink.done();
    return true;
  };
  res.set_chunked_content_provider("application/json; charset=utf-8", std::move(provider),
                                   [counted](bool /*success*/) {});
}

// The answer goes out as the envelope's head, the command's text and the closing brace, written
// from where they are: a list of tens of MB is not copied into an envelope and then into the
// response. The library brotli-compresses a plain "application/json" body at its slowest setting
// (seconds for a product list of a few MB); an answer of a known length is sent as it is, which
// on loopback is the fastest.
void send_answer(httplib::Response& res, bool ok, std::string json_text, Counted counted) {
  const std::string_view head = reply_envelope_head(ok);
  auto text = std::make_shared<const std::string>(std::move(json_text));
  const size_t length = head.size() + text->size() + 1;
  res.set_content_provider(
      length, "application/json; charset=utf-8",
      [head, text](size_t offset, size_t /*length*/, httplib::DataSink& sink) {
        const std::string_view parts[] = {head, *text, "}"};
        for (std::string_view part : parts) {
          if (offset >= part.size()) {
            offset -= part.size();
            continue;
          }
          if (!sink.write(part.data() + offset, part.size() - offset)) return false;
          offset = 0;
        }
        return true;
      },
      [counted](bool /*success*/) {});
}

// Bytes that stay where they are (a literal's) or are kept by `owner` while the answer goes out,
// sent as they are with their length. The library brotli-compresses a body of a text type at
// its slowest setting for a client that accepts it, seconds of a core for the page's script; a
// provider's answer of a known length it leaves alone.
void send_as_is(httplib::Response& res, std::string_view bytes, const std::string& mime,
                std::shared_ptr<const void> owner = nullptr) {
  // A provider of no bytes would go out with neither a length nor chunks.
  if (bytes.empty()) return res.set_content("", mime);
  res.set_content_provider(
      bytes.size(), mime, [bytes, owner](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(bytes.data() + offset, std::min(length, bytes.size() - offset));
      });
}

void send_text(httplib::Response& res, int status, const char* text) {
  res.status = status;
  send_as_is(res, text, "text/plain");
}

void forbid(httplib::Response& res) { send_text(res, 403, "Forbidden\n"); }

// Whether an Accept-Encoding header takes brotli: a "br" coding without a weight of 0.
bool accepts_brotli(std::string_view header) {
  const auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const auto semicolon = item.find(';');
    if (util::ascii_lower(trimmed(item.substr(0, semicolon))) != "br") continue;
    if (semicolon == std::string_view::npos) return true;
    std::string weight = util::ascii_lower(trimmed(item.substr(semicolon + 1)));
    weight.erase(std::remove(weight.begin(), weight.end(), ' '), weight.end());
    if (weight.rfind("q=", 0) != 0) return true;
    // "q=0", "q=0.", "q=0.000": refused; any other weight takes it.
    const std::string_view q = std::string_view(weight).substr(2);
    return !(q.size() >= 1 && q[0] == '0' &&
             (q.size() == 1 || (q[1] == '.' && q.find_first_not_of('0', 2) == std::string_view::npos)));
  }
  return false;
}

}  // namespace

Result<int> run_devhost(const Builder& builder, Context ctx, DevhostOptions options) {
  // A client that hangs up must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (options.port < 0 || options.port > 65535)
    return err("devhost: invalid port " + std::to_string(options.port));
  const std::string token = options.token.empty() ? random_token() : options.token;

  std::string title = ctx.config.product_name;
  for (const auto& w : ctx.config.windows) {
    if (w.label == "main") title = w.title;
  }
  auto assets = ctx.assets;

  // The core keeps a plain pointer to its host, and device threads that never end may hold the
  // core (and emit through it) until the process exits; so the host is never destroyed.
  static DevHost* host_of_process = nullptr;
  host_of_process = new DevHost(title);
  DevHost& host = *host_of_process;
  StopFlag& stop = host.stop_flag();
  // Past the quit's bound the process ends whatever is still at work (a command that holds the
  // store, say), without flushing a stream (a thread still at work may hold one), and not with a
  // clean 0: the end did not finish. From here on a quit signal ends the loop below, also one
  // that comes while the program is set up, and arms the bound from its arrival.
  detail::QuitBound bound(
      kQuitBound, [&stop] { std::_Exit(quit_exit_code(stop.code(), QuitEnd::at_bound)); },
      detail::QuitBound::Unarmed{});
  detail::QuitSignals signals(bound, [&stop] { stop.request(0); });
  std::shared_ptr<AppCore> core = builder.build(std::move(ctx), &host, /*run_start_hooks=*/false);
  if (!core) return err("devhost: the application did not start");
  detail::EndOnReturn end_on_return{*core};
  auto delivery = std::make_unique<CallQueue>([core, log = detail::ipc_log_enabled()](Invoke&& call) {
    if (log) detail::log_ipc(call.cmd);
    core->route(std::move(call));
  });

  Answering answering;
  httplib::Server svr;
  svr.new_task_queue = [] { return new GrowingPool(); };
  svr.set_keep_alive_timeout(1);
  svr.set_read_timeout(kRequestReadTimeout);
  // The library's default adds SO_REUSEPORT, with which a second host could bind our port and
  // take a share of the page's requests; a busy port must fail the start instead.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted sockets inherit it: an answer goes out at once instead of waiting for the
    // page's delayed acknowledgement of the headers (about 40 ms a command).
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  int port = 0;

  svr.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    bool ok = host_allowed(req.get_header_value("Host"), port) &&
              (!req.has_header("Origin") || origin_allowed(req.get_header_value("Origin"), port));
    if (ok) return httplib::Server::HandlerResponse::Unhandled;
    forbid(res);
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.Post("/__ipc", [&](const httplib::Request& req, httplib::Response& res) {
    if (!token_matches(token, req.get_header_value("X-Tarnik-Token"))) return forbid(res);
    auto parsed = parse_call(req.body);
    if (auto* fault = std::get_if<CallFault>(&parsed)) {
      if (*fault == CallFault::too_deep) {
        res.set_content(reply_envelope(false, dump_json(OJson(kTooDeepText))),
                        "application/json; charset=utf-8");
        return;
      }
      return send_text(res, 400, "The body must be {\"cmd\": NAME, \"args\": {...}}\n");
    }
    if (!answering.enter()) {
      // The quit has stopped the calls and waits for the answers under way.
      res.set_content(reply_envelope(false, dump_json(OJson(kProgramEndingText))),
                      "application/json; charset=utf-8");
      return;
    }
    const Counted counted(answering);
    auto pending = std::make_shared<PendingAnswer>();
    Invoke call = std::move(std::get<Invoke>(parsed));
    call.app = core->handle();
    call.reply = Reply([pending](bool ok, std::string text) { pending->set(ok, std::move(text)); },
                       [pending](std::string text, bool end, std::optional<std::string> error) {
                         pending->add_part(std::move(text), end, std::move(error));
                       });
    std::string cmd = call.cmd;
    delivery->push(std::move(call));
    switch (pending->wait()) {
      case PendingAnswer::Came::parts:
        return send_parts(res, pending, std::move(cmd), counted);
      case PendingAnswer::Came::whole:
        return send_answer(res, pending->answer->first, std::move(pending->answer->second), counted);
    }
  });

  svr.Get("/__events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!token_matches(token, req.get_param_value("token"))) return forbid(res);
    // Registered before the headers go out, so an event emitted once the page sees the stream
    // open is not missed.
    auto stream = host.open_stream();
    if (!stream) {
      return send_text(res, 503, kTooManyStreamsText);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](size_t /*offset*/, httplib::DataSink& sink) {
          auto line = stream->next(15s);
          if (!line) {
            sink.done();
            return true;
          }
          if (line->empty()) *line = ":\n\n";  // keep-alive; also finds clients that left
          return sink.write(line->data(), line->size());
        },
        [&host, stream](bool /*success*/) { host.close_stream(stream); });
  });

  svr.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (!assets) return send_text(res, 404, "Not found\n");
    // The table's own stream goes to a client that unpacks brotli. The page is changed here,
    // so it goes unpacked, as does everything to a client that takes no brotli.
    if (accepts_brotli(req.get_header_value("Accept-Encoding"))) {
      auto packed = assets->get_packed(req.path);
      if (packed && packed->key != "/index.html") {
        res.set_header("Content-Encoding", "br");
        res.set_header("Vary", "Accept-Encoding");
        const std::string_view stream(reinterpret_cast<const char*>(packed->brotli.data()),
                                      packed->brotli.size());
        return send_as_is(res, stream, packed->mime, assets);
      }
    }
    auto asset = assets->get(req.path);
    if (!asset) return send_text(res, 404, "Not found\n");
    if (asset->key == "/index.html") {
      // A page loads: as in the window, the old page's listeners, ids and resources go.
      core->page_loaded();
      asset->bytes = with_page_interface(asset->bytes, page_interface_script());
    } else {
      res.set_header("Vary", "Accept-Encoding");
    }
    auto kept = std::make_shared<const Asset>(std::move(*asset));
    send_as_is(res, kept->bytes, kept->mime, kept);
  });

  if (options.port == 0) {
    port = svr.bind_to_any_port("127.0.0.1");
    if (port <= 0) return err("devhost: cannot listen on 127.0.0.1");
  } else {
    if (!svr.bind_to_port("127.0.0.1", options.port)) {
      return err("devhost: cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    port = options.port;
  }

  std::atomic<bool> listen_ended{false};
  std::thread server_thread([&] {
    svr.listen_after_bind();
    listen_ended = true;
  });
  // A stop before the server loop runs would be lost, so the host counts as ready only then.
  while (!svr.is_running() && !listen_ended) std::this_thread::sleep_for(1ms);
  if (listen_ended) {
    server_thread.join();
    delivery.reset();
    return err("devhost: the server loop did not start");
  }
  std::printf("devhost: http://127.0.0.1:%d/ token=%s\n", port, token.c_str());
  std::fflush(stdout);

  stop.wait();
  signals.loop_back();

  // The quit, bounded as the window's is (a signal's bound is armed already, and earlier). Close
  // in order: the streams end, the calls still queued are refused and the one being routed is
  // waited for, the exit hook closes the store, the answers under way are written whole (a call
  // still at work keeps its worker until it answers), the server lets its workers finish.
  bound.arm_from(std::chrono::steady_clock::now());
  const int code = stop.code();
  host.close_all_streams();
  delivery->stop();
  core->end_of_program();
  answering.close_and_wait();
  svr.stop();
  server_thread.join();
  delivery.reset();
  return quit_exit_code(code, core->end_after_steps());
}

}  // namespace tarnik::shell
