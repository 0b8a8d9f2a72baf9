#include "hardware/scale_service.h"

namespace tarnik::hardware {

ScaleConfig ScaleService::built_in_config() {
  return ScaleConfig{"SERIAL", "COM3", 9600, "GENERIC", "192.168.1.50", 5000};
}

ScaleService::ScaleService() : config_(std::make_shared<ScaleConfigMutex>(built_in_config())) {}

void ScaleService::update_config(ScaleConfig config) {
  // A poisoned holder is left as it is: nothing may use a configuration a failed task half-wrote.
  auto g = config_->lock();
  if (g) **g = std::move(config);
}

Status ScaleService::set_com_port(std::string port) {
  auto g = config_->lock();
  if (!g) return std::move(g).take_error();
  (*g)->com_port = std::move(port);
  return {};
}

Result<ScaleConfig> ScaleService::config() const {
  auto g = config_->lock();
  if (!g) return std::move(g).take_error();
  return ScaleConfig(**g);
}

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

}  // namespace tarnik::hardware
