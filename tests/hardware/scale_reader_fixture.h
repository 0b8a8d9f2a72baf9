// The scale reader stepped pass by pass against real links, its events recorded as text.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device_fixtures.h"
#include "hardware/scale_service.h"

namespace tarnik::test {

// A reading the started reader sent, without the read time it carries (which is checked to be
// a whole number of milliseconds and given back through `at`).
inline std::string without_read_time(const std::string& payload, long long* at = nullptr) {
  auto j = nlohmann::ordered_json::parse(payload);
  if (!j.is_object() || !j.contains("read_at_ms") || !j["read_at_ms"].is_number_integer()) return payload;
  if (at) *at = j["read_at_ms"].get<long long>();
  j.erase("read_at_ms");
  return j.dump();
}

// Steps the reader pass by pass, its events going to a recording host through the app. Its
// clock moves only with the reader's own pauses; reads wait on the link for real.
struct SteppedReader {
  explicit SteppedReader(ScaleConfig cfg) {
    core->set_host(&host);
    scale.update_config(std::move(cfg));
    auto app = core->handle();
    loop = std::make_unique<hardware::ReaderLoop>(
        scale.config_mutex(), running, [app](std::string_view e, const OJson& p) { app.emit(e, p); },
        [this](std::chrono::milliseconds d) {
          sleeps.push_back(d);
          now += d;
        },
        [this] { return now; });
  }
  std::vector<std::string> step(int passes = 1) {
    for (int i = 0; i < passes; ++i) loop->pass();
    std::vector<std::string> out;
    for (auto& [e, p] : host.events()) out.push_back(e + " " + p);
    host.clear();
    return out;
  }
  std::shared_ptr<shell::AppCore> core = make_core();
  RecordingHost host;
  hardware::ScaleService scale;
  std::shared_ptr<hardware::RunningFlag> running = std::make_shared<hardware::RunningFlag>(true);
  std::unique_ptr<hardware::ReaderLoop> loop;
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::steady_clock::time_point now{};
};

inline const std::string kStatusTrue = "scale-status true";
inline const std::string kStatusFalse = "scale-status false";
inline std::string weight(const std::string& v) {
  return "scale-weight {\"value\":" + v + ",\"unit\":\"kg\",\"is_stable\":true}";
}

}  // namespace tarnik::test
