#include "hardware/pos_service.h"

namespace tarnik::hardware {

PosConfig PosService::built_in_config() { return PosConfig{"192.168.1.100", 4000, "GENERIC"}; }

PosService::PosService() : config_(std::make_shared<PosConfigMutex>(built_in_config())) {}

void PosService::update_config(PosConfig config) {
  auto g = config_->lock();
  if (g) **g = std::move(config);
}

Result<PosConfig> PosService::config() const {
  auto g = config_->lock();
  if (!g) return std::move(g).take_error();
  return PosConfig(**g);
}

PosConfig pos_config_from_settings(const AppSettings& s) {
  return PosConfig{
      s.pos_ip.value_or("192.168.1.100"),
      s.pos_port.value_or(4000),
      s.pos_brand.value_or("GENERIC"),
  };
}

}  // namespace tarnik::hardware
