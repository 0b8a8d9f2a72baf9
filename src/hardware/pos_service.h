// The payment-terminal service's configuration holder: one PosConfig behind the service's own
// mutex, held through a shared pointer.
//
// Lock order: a caller that holds the Database mutex (and perhaps the scale's) may take this
// one last; it is only held while a configuration is copied or replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app_settings/app_settings.h"
#include "lib/poison_mutex.h"
#include "util/result.h"

namespace tarnik::hardware {

struct PosConfig {
  std::string address;  // "" or "127.0.0.1": payments are simulated
  std::uint16_t port = 0;
  std::string brand;
  bool operator==(const PosConfig&) const = default;
};

using PosConfigMutex = PoisonMutex<PosConfig>;

class PosService {
 public:
  // The built-in configuration: "192.168.1.100", port 4000, brand GENERIC.
  PosService();

  static PosConfig built_in_config();

  // Replaces the whole configuration.
  void update_config(PosConfig config);
  // A copy of the configuration in force.
  Result<PosConfig> config() const;

  const std::shared_ptr<PosConfigMutex>& config_mutex() const { return config_; }

 private:
  std::shared_ptr<PosConfigMutex> config_;
};

// The terminal's configuration taken from the settings, with the fallbacks for absent keys.
// pos_enabled is not part of it.
PosConfig pos_config_from_settings(const AppSettings& s);

}  // namespace tarnik::hardware
