// The scale service's configuration holder: one ScaleConfig behind the service's own mutex,
// held through a shared pointer so that copies of the service (the application state, the
// reader thread) share it.
//
// Lock order: a caller that holds the Database mutex may take this one, never the reverse;
// this mutex is only held while a configuration is copied or replaced.
#pragma once

#include <memory>
#include <string>

#include "app_settings/app_settings.h"
#include "lib/poison_mutex.h"
#include "util/result.h"

namespace tarnik::hardware {

using ScaleConfigMutex = PoisonMutex<ScaleConfig>;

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

 private:
  std::shared_ptr<ScaleConfigMutex> config_;
};

// The scale's configuration taken from the settings, with the fallbacks for absent keys.
ScaleConfig scale_config_from_settings(const AppSettings& s);

}  // namespace tarnik::hardware
