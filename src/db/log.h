// The logging facade of the store's start-up. Records carry a level and a target; the program
// installs no output and leaves the threshold at "off", so nothing is shown or stored. Never
// pass a secret in a record.
#pragma once

#include <string_view>

namespace tarnik::db::log {

enum class Level { Off, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kTarget = "tarnik_lib::db";

// The threshold: records above it are dropped before they are formatted.
inline constexpr Level kMaxLevel = Level::Off;

inline void write(Level level, std::string_view target, std::string_view message) {
  if (kMaxLevel == Level::Off || level > kMaxLevel) return;
  (void)target;
  (void)message;
}

inline void info(std::string_view message) { write(Level::Info, kTarget, message); }
inline void error(std::string_view message) { write(Level::Error, kTarget, message); }

}  // namespace tarnik::db::log
