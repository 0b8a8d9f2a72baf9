/*
 * Reads weights from a scale over a serial port or TCP on a detached thread and reports them as
 * events to a sink. Each pass of ReaderLoop copies the configuration, opens or reopens the link if
 * its settings changed, and reads what has arrived; MessageAssembler cuts the bytes into messages,
 * parse_scale_weight finds the number, and weight_events decides whether it is news. The service
 * and its thread share the configuration, the running flag and a count of live readers through
 * shared pointers, so the thread does not depend on the service object's lifetime. Changing the
 * configuration or calling stop() takes effect when the next pass begins.
 */
#include "hardware/scale_service.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <thread>

#include "util/cp1254.h"
#include "util/panic.h"

namespace tarnik::hardware {

ScaleConfig ScaleService::built_in_config() {
  return ScaleConfig{"SERIAL", "COM3", 9600, "GENERIC", "192.168.1.50", 5000};
}

ScaleService::ScaleService()
    : config_(std::make_shared<ScaleConfigMutex>(built_in_config())),
      running_(std::make_shared<RunningFlag>(false)),
      live_(std::make_shared<std::atomic<int>>(0)) {}

void ScaleService::update_config(ScaleConfig config) {
  // A poisoned holder is left as it is: nothing may use a configuration a failed task half-wrote.
  auto g = config_->lock();
  if (g) **g = std::move(config);
}

// Changes the port name alone. A running reader in SERIAL mode notices on its next pass that the
// name differs from the open port's and reopens. Unlike update_config, it returns a lock error to
// the caller.
Status ScaleService::set_com_port(std::string port) {
  TARNIK_TRY_ASSIGN(auto g, config_->lock());
  g->com_port = std::move(port);
  return {};
}

Result<ScaleConfig> ScaleService::config() const {
  TARNIK_TRY_ASSIGN(auto g, config_->lock());
  return ScaleConfig(*g);
}

// The mode is passed on without a fallback; ReaderLoop::pass treats every value other than exactly
// "SERIAL" as TCP.
ScaleConfig scale_config_from_settings(const AppSettings& s) {
  return ScaleConfig{
      s.scale_mode,
      s.scale_com_port.value_or("COM1"),
      s.scale_baud_rate.value_or(9600),
      s.scale_protocol.value_or("GENERIC"),
      s.scale_ip.value_or("192.168.1.50"),
      s.scale_port.value_or(5000),
  };
}

namespace {

constexpr auto kPassPause = std::chrono::milliseconds(200);
constexpr auto kFailPause = std::chrono::seconds(3);
constexpr int kConnectMs = 2000;
// Doubles as the silence limit: when a read waits this long without a byte, the branches hand out
// whatever the assembler still holds as a message.
constexpr int kReadMs = 500;
constexpr std::size_t kReadMax = 64;
// 4 KB a pass: more than a 115200 baud line sends between two passes.
constexpr std::size_t kReadsPerPass = 64;

// Reads one code point of well-formed UTF-8 at s[i], advancing i.
char32_t next_cp(std::string_view s, std::size_t& i) {
  // The lead byte tells the length, and each further byte adds six bits: C2 A0 gives (0x02 << 6) |
  // 0x20 = 0xA0, the no-break space. The caller must pass i below s.size() and at the start of a
  // character.
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// Unicode's White_Space set, written out so that the result does not depend on a locale.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Keeps digits and points; one or more digits and at most one point make a number. A minus
// before the first digit keeps the weight's sign.
std::optional<double> number_in(std::string_view candidate) {
  std::string kept;
  int digits = 0, points = 0;
  bool negative = false;
  for (char c : candidate) {
    if (c >= '0' && c <= '9') {
      ++digits;
      kept += c;
    } else if (c == '.') {
      ++points;
      kept += c;
    } else if (c == '-' && digits == 0) {
      negative = true;
    }
  }
  // "-0.250kg" gives -0.25 and "kg" gives nothing. Text with two points, such as "1.2.3", is
  // rejected rather than cut to a number that was never shown.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  const auto [end, ec] =
      std::from_chars(kept.data(), kept.data() + kept.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != kept.data() + kept.size()) {
    // from_chars does not take a number that starts or ends with the point.
    std::string padded = kept;
    if (padded.front() == '.') padded.insert(padded.begin(), '0');
    if (padded.back() == '.') padded.pop_back();
    const auto [e2, ec2] = std::from_chars(padded.data(), padded.data() + padded.size(), v);
    if (ec2 != std::errc() || e2 != padded.data() + padded.size()) return std::nullopt;
  }
  return negative ? -v : v;
}

// The lock is held only for the copy, so the reader never blocks update_config or stop() while it
// waits on a link.
template <class T>
T locked_copy(const std::shared_ptr<PoisonMutex<T>>& cell) {
  auto g = cell->lock();
  if (!g) panic(g.error());
  return **g;
}

}  // namespace

std::optional<double> parse_scale_weight(std::string_view bytes, std::string_view protocol) {
  const std::string text = util::lossy_utf8(bytes);
  if (protocol == "CAS") {
    // The weight is looked for after the last comma: "ST,GS,1.250kg" is cut to "1.250kg" and gives
    // 1.25. Digits in earlier fields are thus ignored.
    const auto comma = text.rfind(',');
    return number_in(comma == std::string::npos ? std::string_view(text)
                                                : std::string_view(text).substr(comma + 1));
  }
  // All digits of the message are joined into one number here, so these protocols depend on
  // messages that carry nothing numeric but the weight.
  if (protocol == "TEM" || protocol == "DIBAL") return number_in(text);
  std::size_t i = 0, piece_start = 0;
  bool in_piece = false;
  const std::string_view t(text);
  // Runs one step past the last character: at i == t.size() the end counts as a space, which
  // closes a piece that reaches it. The first piece with a number wins, so "ST 1.250 kg" skips
  // "ST" and gives 1.25.
  while (i <= t.size()) {
    const std::size_t at = i;
    const bool space = i < t.size() ? is_white_space(next_cp(t, i)) : (++i, true);
    if (space) {
      if (in_piece) {
        if (auto w = number_in(t.substr(piece_start, at - piece_start))) return w;
      }
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      piece_start = at;
    }
  }
  return std::nullopt;
}

namespace {

// The unit and is_stable are constants; nothing in the scale's message sets them.
OJson weight_payload(double w) {
  OJson reading = OJson::object();
  reading["value"] = w;
  reading["unit"] = "kg";
  reading["is_stable"] = true;
  return reading;
}

}  // namespace

namespace {

std::vector<ScaleEvent> weight_events(double w, std::optional<double>& last_weight) {
  std::vector<ScaleEvent> events;
  // Compares with the last weight sent, not the last one read, so a slow drift still gets through.
  // After 1.2500 is sent, 1.2504 is held back, but 1.2508 differs by 0.0008 and goes out. With no
  // earlier weight the first is sent whatever it is.
  if (last_weight && !(std::fabs(w - *last_weight) > 0.0005)) return events;
  events.push_back({"scale-weight", weight_payload(w)});
  last_weight = w;
  events.push_back({"scale-status", OJson(true)});
  return events;
}

bool is_message_end(char c) { return c == '\r' || c == '\n' || c == '\x03'; }

}  // namespace

// Takes the bytes as one complete message, without an assembler; last_weight belongs to the caller
// and changes only when events are returned.
std::vector<ScaleEvent> handle_data(std::string_view bytes, std::string_view protocol,
                                    std::optional<double>& last_weight) {
  const auto w = parse_scale_weight(bytes, protocol);
  if (!w) return {};
  return weight_events(*w, last_weight);
}

std::vector<std::string> MessageAssembler::feed(std::string_view read) {
  std::vector<std::string> out;
  // Until an end byte has been seen, each read is passed on whole, which serves a scale that sends
  // no end bytes. At the first end byte the text before it is dropped, as its beginning may have
  // been missed: "50kg\r\n1.2" followed by "50kg\r" yields only "1.250kg".
  if (!seen_end_) {
    const auto first = std::find_if(read.begin(), read.end(), is_message_end);
    if (first == read.end()) {
      if (!read.empty()) out.emplace_back(read);
      return out;
    }
    seen_end_ = true;
    read.remove_prefix(static_cast<std::size_t>(first - read.begin()) + 1);
  }
  for (const char c : read) {
    if (is_message_end(c)) {
      // The pair CR LF ends a message twice; the second end finds nothing kept and adds no empty
      // message.
      if (!dropping_ && !kept_.empty()) out.push_back(std::move(kept_));
      kept_.clear();
      dropping_ = false;
    } else if (!dropping_) {
      kept_ += c;
    }
  }
  // Bounds the memory a line without end bytes can take. What is kept is discarded, and the rest
  // of that message is skipped up to its end byte, so its tail is not mistaken for a weight.
  if (kept_.size() > kKeptMax) {
    kept_.clear();
    dropping_ = true;
  }
  return out;
}

// Hands out an unfinished message once the line has gone silent. An overlong message being skipped
// is not affected: nothing is kept while dropping_ is set.
std::optional<std::string> MessageAssembler::quiet() {
  if (kept_.empty()) return std::nullopt;
  std::string message = std::move(kept_);
  kept_.clear();
  return message;
}

ReaderLoop::ReaderLoop(std::shared_ptr<ScaleConfigMutex> config, std::shared_ptr<RunningFlag> running,
                       EventSink sink, Sleeper sleep, SteadyClock clock)
    : config_(std::move(config)),
      running_(std::move(running)),
      sink_(std::move(sink)),
      sleep_(std::move(sleep)),
      clock_(std::move(clock)) {}

// Called when a link opens or goes: either way it holds no reading yet.
void ReaderLoop::status(bool up) {
  reading_on_link_ = false;
  sink_("scale-status", OJson(up));
}

// Of several messages the last one with a weight counts: the others are already out of date.
void ReaderLoop::messages(const std::vector<std::string>& texts, const std::string& protocol) {
  std::optional<double> w;
  for (const auto& text : texts) {
    if (auto m = parse_scale_weight(text, protocol)) w = m;
  }
  if (!w) return;
  // Set even if the weight is unchanged and weight_events returns nothing. After a reconnect with
  // the same load on the scale, this is what lets repeat_reading send the weight again.
  reading_on_link_ = true;
  const auto events = weight_events(*w, last_weight_);
  if (!events.empty()) last_sent_ = clock_();
  for (const auto& e : events) sink_(e.name, e.payload);
}

namespace {

// A streaming scale sends faster than one read a pass takes in: after the pass's read, what
// is already waiting is read too, so the weight keeps up with the line instead of falling
// further behind it. Anything but bytes ends this; the next pass's read meets it.
template <class ReadWaiting>
std::vector<std::string> with_waiting_reads(MessageAssembler& assembler, std::string_view first,
                                            ReadWaiting read_waiting) {
  auto texts = assembler.feed(first);
  // Starts at 1 because the pass's own read is the first. The limit makes sure that a line which
  // never pauses cannot keep the pass from ending and checking the running flag.
  for (std::size_t n = 1; n < kReadsPerPass; ++n) {
    auto more = read_waiting();
    if (!more || more->empty()) break;
    for (auto& t : assembler.feed(*more)) texts.push_back(std::move(t));
  }
  return texts;
}

}  // namespace

// The assembler is reset together with the link; otherwise half a message from the old connection
// would be joined to the first bytes of the next.
void ReaderLoop::close_tcp() {
  tcp_.close();
  tcp_messages_.reset();
}

void ReaderLoop::close_serial() {
  serial_.close();
  serial_messages_.reset();
}

void ReaderLoop::repeat_reading() {
  if (!reading_on_link_ || !last_weight_) return;
  const auto now = clock_();
  // last_sent_ is also set when messages() sends a new weight, so the interval counts from the
  // latest sending of either kind.
  if (now - last_sent_ < kRepeatEvery) return;
  last_sent_ = now;
  sink_("scale-weight", weight_payload(*last_weight_));
}

bool ReaderLoop::pass() {
  // The links are closed here, on the reader's own thread, so stop() never touches a port or
  // socket that is being read.
  if (!locked_copy(running_)) {
    close_tcp();
    close_serial();
    return false;
  }
  // One copy serves the whole pass, so an address, port or protocol replaced meanwhile cannot mix
  // with the old values.
  const ScaleConfig cfg = locked_copy(config_);
  const bool serial = cfg.mode == "SERIAL";
  if (serial != serial_mode_) reading_on_link_ = false;  // the other kind of link holds none
  serial_mode_ = serial;
  repeat_reading();
  if (serial) {
    serial_branch(cfg);
  } else {
    tcp_branch(cfg);
  }
  return true;
}

void ReaderLoop::tcp_branch(const ScaleConfig& cfg) {
  const std::string address = cfg.ip + ":" + std::to_string(cfg.port);
  if (!tcp_.is_open() || tcp_address_ != address) {
    const bool had_link = tcp_.is_open();
    close_tcp();
    auto parsed = platform::parse_numeric_sockaddr(address);
    if (!parsed) {
      // Listeners would otherwise keep showing the dropped link as connected.
      if (had_link) status(false);
      // Nothing was dialled, so the short pause is enough, and a corrected address is picked up on
      // the next pass.
      sleep_(kPassPause);
      return;
    }
    auto conn = platform::TcpStream::connect(*parsed, kConnectMs);
    if (!conn) {
      status(false);
      sleep_(kFailPause);
      return;
    }
    conn->set_recv_timeout(kReadMs);
    tcp_ = std::move(conn).value();
    tcp_address_ = address;
    status(true);
  }
  int e = 0;
  auto got = tcp_.recv_once(kReadMax, &e);
  if (!got) {
    // A receive time-out is normal silence: the link stays open and a kept partial message is
    // evaluated. Any other error drops the link, and since tcp_ is then closed, the next pass
    // dials again.
    if (e != EAGAIN && e != EWOULDBLOCK && e != ETIMEDOUT) {
      close_tcp();
      status(false);
    } else if (auto m = tcp_messages_.quiet()) {
      messages({*m}, cfg.protocol);
    }
  } else if (got->empty()) {
    // The scale hung up: report it and dial again after the pause.
    close_tcp();
    status(false);
    sleep_(kFailPause);
    return;
  } else {
    messages(with_waiting_reads(tcp_messages_, *got, [this] { return tcp_.recv_within(kReadMax, 0); }),
             cfg.protocol);
  }
  sleep_(kPassPause);
}

void ReaderLoop::serial_branch(const ScaleConfig& cfg) {
  if (!serial_.is_open() || serial_name_ != cfg.com_port || serial_baud_ != cfg.baud_rate) {
    // The old port is released before the new one is opened, which matters when only the baud rate
    // changed and both are the same device.
    close_serial();
    auto opened = platform::SerialPort::open(cfg.com_port, cfg.baud_rate, kReadMs, kReadMs);
    if (!opened) {
      status(false);
      sleep_(kFailPause);
      return;
    }
    serial_ = std::move(opened).value();
    serial_name_ = cfg.com_port;
    serial_baud_ = cfg.baud_rate;
    status(true);
  }
  bool timed_out = false;
  auto got = serial_.read_once(kReadMax, &timed_out);
  if (!got) {
    close_serial();
    status(false);
  } else if (timed_out) {
    if (auto m = serial_messages_.quiet()) messages({*m}, cfg.protocol);
  } else {
    if (got->empty()) {
      // Readable with nothing to read: the line hung up (a pty whose other end closed).
      close_serial();
      status(false);
      sleep_(kFailPause);
      return;
    }
    messages(with_waiting_reads(serial_messages_, *got,
                                [this] { return serial_.read_once(kReadMax, nullptr, 0); }),
             cfg.protocol);
  }
  sleep_(kPassPause);
}

// Adds the wall-clock time of this call, in milliseconds since the system clock's epoch, to a copy
// of a weight payload. Other events and payloads that are not objects pass unchanged.
OJson ScaleService::with_read_time(std::string_view event, const OJson& payload) {
  if (event != "scale-weight" || !payload.is_object()) return payload;
  OJson stamped = payload;
  stamped["read_at_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  return stamped;
}

void ScaleService::start_with_sink(EventSink sink) {
  {
    // Must be set before the thread starts, or its first pass could find false and end at once.
    auto g = running_->lock();
    if (!g) panic(g.error());
    **g = true;
  }
  // Raised before the thread exists, so reader_alive() is already true when this returns; if the
  // thread cannot be created, the handler below takes the count back.
  ++*live_;
  try {
    std::thread([config = config_, running = running_, sink = std::move(sink), live = live_]() mutable {
      // An exception leaving a thread's function would terminate the whole process, so everything
      // is caught and reported here, and the count still drops.
      try {
        // The loop holds what the thread uses (the sink too), and goes before the count drops.
        ReaderLoop loop(std::move(config), std::move(running), std::move(sink),
                        [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
        while (loop.pass()) {
        }
      } catch (const std::exception& e) {
        report_panic(&e);
      } catch (...) {
        report_panic(nullptr);
      }
      --*live;
    }).detach();
  } catch (...) {
    --*live_;
    throw;
  }
}

bool ScaleService::reader_alive() const { return live_->load() > 0; }

// Only asks the reader to end and does not wait for it. The thread may still be in a connect, a
// read or a pause of up to 3 seconds, and reader_alive() stays true until it is through.
void ScaleService::stop() {
  auto g = running_->lock();
  if (g) **g = false;
}

}  // namespace tarnik::hardware
