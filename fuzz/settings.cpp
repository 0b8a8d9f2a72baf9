// The settings record's readers on arbitrary text: the stored-text reader (exact positions),
// the JSON-value reader, and the readers of a back-up job and of the scale's configuration.
// What is read writes back to a text both readers read to the same record; the stored-text
// reader's refusals carry their position; the two readers agree on a text without repeated
// keys.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_settings/app_settings.h"
#include "check.h"
#include "util/json.h"

namespace {

using namespace tarnik;
using fuzz::check;

bool ends_with_position(const std::string& e) {
  static const std::regex at(".* at line [0-9]+ column [0-9]+$", std::regex::extended);
  return std::regex_match(e, at);
}

void written_form_reads_back(const AppSettings& s) {
  const std::string text = s.to_json();
  auto again = AppSettings::from_json(text);
  check(again.ok(), "the written settings read back", text + " -> " + (again ? "" : again.error()));
  check(*again == s, "the written settings read back to the same record", text);
  const Json value = Json::parse(s.to_ojson().dump());
  auto from_value = AppSettings::from_json_value(value);
  check(from_value.ok(), "the settings answer reads back as an argument",
        value.dump() + " -> " + (from_value ? "" : from_value.error()));
  check(*from_value == s, "the settings answer reads back to the same record", value.dump());
}

// Whether any object in the value had a key twice (the value reader keeps the last one).
bool has_repeated_keys(std::string_view text) {
  bool repeated = false;
  // The parser reports every key; track them per open object.
  std::vector<std::set<std::string>> open;
  (void)Json::parse(
      text,
      [&](int, Json::parse_event_t ev, Json& parsed) {
        if (ev == Json::parse_event_t::object_start) open.emplace_back();
        if (ev == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
        if (ev == Json::parse_event_t::key && !open.empty()) {
          if (!open.back().insert(parsed.get<std::string>()).second) repeated = true;
        }
        return true;
      },
      /*allow_exceptions=*/false);
  return repeated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  auto stored = AppSettings::from_json(text);
  if (stored) {
    written_form_reads_back(*stored);
  } else {
    check(ends_with_position(stored.error()), "a stored-text refusal ends with its position", stored.error());
  }
  const auto key = AppSettings::field_for_key(text);
  if (key) check(*key >= 1 && *key <= 49, "a key names one of the 49 fields", std::to_string(*key));

  const Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  auto from_value = AppSettings::from_json_value(value);
  if (from_value) {
    written_form_reads_back(*from_value);
  } else {
    check(!from_value.error().empty(), "a refusal says why");
  }
  if (stored && !has_repeated_keys(text)) {
    check(from_value.ok(), "what the stored-text reader takes the value reader takes",
          std::string(text) + " -> " + (from_value ? "" : from_value.error()));
    check(*from_value == *stored, "both readers read the same record", text);
  }

  auto job = BackupConfig::from_json(value);
  if (job) {
    const Json back = Json::parse(job->to_ojson().dump());
    auto again = BackupConfig::from_json(back);
    check(again.ok(), "a written back-up job reads back", back.dump());
    check(*again == *job, "a written back-up job reads back to itself", back.dump());
  } else {
    check(!job.error().empty(), "a refusal says why");
  }
  auto scale = ScaleConfig::from_json_value(value);
  if (!scale) check(!scale.error().empty(), "a refusal says why");
  return 0;
}
