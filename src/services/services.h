// Calendar reminders as desktop notifications, and the password-reset key file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace tarnik::services {

using DbHandle = std::shared_ptr<PoisonMutex<db::Database>>;

// --- reminders ---

inline constexpr const char* kReminderTitle = "Tarnik Hatırlatıcı";

// A start time as the calendar writes it ("YYYY-MM-DD HH:MM:SS" in UTC, or RFC 3339 with "T",
// an optional fraction and "Z" or an offset), as UTC seconds; none when it reads in no form.
std::optional<std::chrono::sys_seconds> parse_start_time(const std::string& text);

// Shows one notification; false when it could not be shown. Tests put their own in its place.
using Notifier = std::function<bool(const std::string& title, const std::string& body)>;
// The reminder passes over the administrator's coming events. Each event is announced once, at
// a pass within its start minute (UTC).
class Reminders {
 public:
  Reminders(DbHandle db, Notifier notifier);
  // One pass at `now`: a poisoned lock or a failed read skips it silently. The lock is released
  // before any notification is shown. Answers the titles shown.
  std::vector<std::string> pass(std::chrono::system_clock::time_point now);

 private:
  DbHandle db_;
  Notifier notifier_;
  // (id, start) of the events announced in the last hours.
  std::set<std::pair<std::string, std::chrono::sys_seconds>> announced_;
};

// --- password-reset key file ---

inline constexpr const char* kKeyFileName = "Tarnik_Kurtarma_Anahtari.txt";

// Writes the key file into the user's documents folder (else "."), made when missing, readable by
// the user alone, and answers its path.
Result<std::string> save_reset_token_to_file(const std::string& token);

}  // namespace tarnik::services
