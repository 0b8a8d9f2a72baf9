// The scale service's configuration holder: one ScaleConfig behind the service's own mutex,
// held through a shared pointer so that copies of the service (the application state, the
// reader thread) share it.
//
// Lock order: a caller that holds the Database mutex may take this one, never the reverse;
// this mutex is only held while a configuration is copied or replaced.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_settings/app_settings.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "util/json.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace tarnik::hardware {

using ScaleConfigMutex = PoisonMutex<ScaleConfig>;
using RunningFlag = PoisonMutex<bool>;

// Where the reader's events go: "scale-weight" with {"value","unit":"kg","is_stable":true},
// "scale-status" with a bool. Called on the reader thread.
using EventSink = std::function<void(std::string_view event, const OJson& payload)>;
using Sleeper = std::function<void(std::chrono::milliseconds)>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct ScaleEvent {
  std::string name;
  OJson payload;
};

class ScaleService {
 public:
  // The built-in configuration: SERIAL, "COM3", 9600 baud, GENERIC, "192.168.1.50", port 5000.
  ScaleService();

  static ScaleConfig built_in_config();

  // Replaces the whole configuration; opens no link and signals nothing.
  void update_config(ScaleConfig config);
  // Replaces only the serial port name (set_hardware_port); nothing is stored.
  Status set_com_port(std::string port);
  // A copy of the configuration in force.
  Result<ScaleConfig> config() const;

  const std::shared_ptr<ScaleConfigMutex>& config_mutex() const { return config_; }

  // A reading as the page gets it: with `read_at_ms`, the wall clock's milliseconds since the
  // epoch as it was read, so a page that gets to its events late still knows when the scale
  // showed each weight. Called on the reader thread, as the reading is sent.
  static OJson with_read_time(std::string_view event, const OJson& payload);

  // Sets the running flag and starts the one detached reader thread, which sends its events
  // to every window of the application. Only the set-up hook calls it.
  template <class App>
  void start(const App& app) {
    start_with_sink([app](std::string_view event, const OJson& payload) {
      app.emit(event, with_read_time(event, payload));
    });
  }
  void start_with_sink(EventSink sink);
  // Clears the running flag: the reader closes its links and ends after its current pass,
  // which nobody waits for. The shut-down (lib/app.h) calls it, and tests do.
  void stop();
  // Whether a reader thread is still at work (its last event included): the process must then
  // end without its static destructors.
  bool reader_alive() const;

 private:
  std::shared_ptr<ScaleConfigMutex> config_;
  std::shared_ptr<RunningFlag> running_;
  std::shared_ptr<std::atomic<int>> live_;  // reader threads not ended yet
};

// One read of the scale: the weight it carries by protocol, and the events it causes given the
// last weight sent (updated when a new weight goes out).
std::optional<double> parse_scale_weight(std::string_view bytes, std::string_view protocol);
std::vector<ScaleEvent> handle_data(std::string_view bytes, std::string_view protocol,
                                    std::optional<double>& last_weight);

// Joins one link's reads into the scale's messages. A message ends at CR, LF or ETX (the end
// of an STX ... ETX frame). Until the link has shown an end, each read is a message by itself,
// so a scale that never ends its messages reads as before. From its first end on, the bytes
// before that end are dropped (the link may have opened in the middle of a message) and what
// follows a read's last end is kept for the next read. Nothing is parsed here.
class MessageAssembler {
 public:
  // More than this kept after a read without an end is no message: it is dropped, and so is
  // everything up to the next end.
  static constexpr std::size_t kKeptMax = 256;

  // The messages one read completes, in order, without their ends; empty ones are left out.
  std::vector<std::string> feed(std::string_view read);
  // The line fell quiet: the kept bytes, if any, make one message.
  std::optional<std::string> quiet();
  // The link closed, failed or was replaced: the next one starts as new.
  void reset() { *this = MessageAssembler(); }

 private:
  bool seen_end_ = false;
  bool dropping_ = false;
  std::string kept_;
};

// The reader's state and one pass of its loop; the thread runs pass() until it answers false.
// A pass reads its link once, and then whatever bytes are already waiting; of the messages
// they complete, the last one with a weight counts.
// While a link holds a reading, that reading goes out again once a second even unchanged, so a
// screen opened after the weight came to rest still shows it.
class ReaderLoop {
 public:
  static constexpr std::chrono::seconds kRepeatEvery{1};

  ReaderLoop(std::shared_ptr<ScaleConfigMutex> config, std::shared_ptr<RunningFlag> running, EventSink sink,
             Sleeper sleep, SteadyClock clock = std::chrono::steady_clock::now);
  // One pass: check the flag, copy the configuration, serve the link of its mode, sleep.
  // Answers false when the flag is cleared (the links are then closed).
  bool pass();

 private:
  void tcp_branch(const ScaleConfig& cfg);
  void serial_branch(const ScaleConfig& cfg);
  void status(bool up);
  void messages(const std::vector<std::string>& texts, const std::string& protocol);
  void close_tcp();
  void close_serial();
  void repeat_reading();

  std::shared_ptr<ScaleConfigMutex> config_;
  std::shared_ptr<RunningFlag> running_;
  EventSink sink_;
  Sleeper sleep_;
  SteadyClock clock_;
  platform::TcpStream tcp_;
  std::string tcp_address_;
  MessageAssembler tcp_messages_;
  platform::SerialPort serial_;
  MessageAssembler serial_messages_;
  std::string serial_name_;
  std::uint32_t serial_baud_ = 0;
  std::optional<double> last_weight_;  // never reset, not even when a link is replaced
  bool reading_on_link_ = false;       // a message on the link in use has given a weight
  bool serial_mode_ = false;
  std::chrono::steady_clock::time_point last_sent_{};
};

// The scale's configuration taken from the settings, with the fallbacks for absent keys.
ScaleConfig scale_config_from_settings(const AppSettings& s);

}  // namespace tarnik::hardware
