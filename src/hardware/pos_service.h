// The payment-terminal service's configuration holder: one PosConfig behind the service's own
// mutex, held through a shared pointer.
//
// Lock order: a caller that holds the Database mutex (and perhaps the scale's) may take this
// one last; it is only held while a configuration is copied or replaced.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app_settings/app_settings.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace tarnik::hardware {

struct PosConfig {
  std::string address;  // "" or "127.0.0.1": payments are simulated
  std::uint16_t port = 0;
  std::string brand;
  bool enabled = false;  // the settings' terminal switch: while off a payment dials nothing
  bool operator==(const PosConfig&) const = default;
};

using PosConfigMutex = PoisonMutex<PosConfig>;

// Bounds of the terminal's calls: connect, reply wait (from the send, for the whole reply),
// reply size, and the pause after which a reply that already reads as a verdict is taken as whole.
struct PosTimeouts {
  int test_connect_ms = 10000;
  int test_reply_ms = 10000;
  std::size_t test_reply_max = 512;
  int payment_connect_ms = 10000;
  int payment_reply_ms = 90000;
  std::size_t payment_reply_max = 4096;
  int reply_quiet_ms = 500;
};

// What one payment request came to. `text` is what process_payment answers: its success text
// for an approval, its error text otherwise.
struct PosVerdict {
  enum class Kind {
    Approved,  // the terminal took the payment (or the simulation did)
    Refused,   // the terminal answered, and not with an approval
    TimedOut,  // the request went out and no verdict came within the bound: it may have charged
    Unknown,   // the request went out and the reply was cut, garbled or never came whole
    Failed,    // anything else: switched off, bad amount or address, no connection, a write error
  };
  Kind kind = Kind::Failed;
  std::string text;
  // The terminal's reply as decoded text (Approved and Refused).
  std::string reply;
  bool approved() const { return kind == Kind::Approved; }
};

class PosService {
 public:
  // The built-in configuration: "192.168.1.100", port 4000, brand GENERIC.
  PosService();
  explicit PosService(PosTimeouts timeouts);

  static PosConfig built_in_config();

  // Replaces the whole configuration.
  void update_config(PosConfig config);
  // A copy of the configuration in force.
  Result<PosConfig> config() const;

  const std::shared_ptr<PosConfigMutex>& config_mutex() const { return config_; }

  // Both calls read the terminal's reply whole: until it closes, its INPOS/PROFILO frame is
  // complete by its length and check byte, the size bound is reached, or the text already reads
  // as a verdict and reply_quiet_ms pass without a byte; at the latest when the reply bound,
  // counted from the send, runs out, and then what came is judged.
  //
  // Sends the brand's test message and judges the reply. Each call has its own connection;
  // any thread. A poisoned configuration is a panic.
  Result<std::string> test_connection() const;
  // Sends the brand's sale message (or simulates it for "" and "127.0.0.1") and judges the
  // reply by pos_reply_approves. With the terminal switched off it fails at once with
  // kPosDisabledText, and an amount that is not finite with kPosBadAmountText, before anything
  // is sent.
  Result<std::string> process_payment(double amount, const std::string& method) const;
  // The same request, answering how it ended rather than only its text.
  PosVerdict pay(double amount, const std::string& method) const;

 private:
  PosConfig copy() const;
  std::shared_ptr<PosConfigMutex> config_;
  PosTimeouts timeouts_;
};

// The brand's messages; `external_id` is the UUID a BEKO/TOKEN sale carries.
std::string pos_test_message(std::string_view brand);
std::string pos_sale_message(std::string_view brand, double amount, std::string_view method,
                             std::string_view external_id);
// Whether one of the words is a whole token of the reply (tokens are runs of letters and
// digits), so that "NOK" or "TOKEN" is no "OK".
bool reply_has_word(std::string_view reply, std::initializer_list<std::string_view> words);
// Whether a decoded reply carries a refusal: NOT right before an approving word, a refusal
// word (NOK, DECLINED, DENIED, REJECTED, REFUSED, FAILED, CANCELLED, RED, REDDEDİLDİ, İPTAL),
// or in JSON a member Success/success/Approved/approved/Result/result that is false.
bool reply_has_refusal(std::string_view reply);
// Whether a sale reply, its bytes as they came, approves: "APPROVED", "Success" or "OK" is a
// whole token of it and it carries no refusal. An INPOS/PROFILO frame (after any ACK bytes) is
// judged on its body alone, as its length bytes may read as letters.
bool pos_reply_approves(std::string_view brand, std::string_view reply);

inline constexpr const char* kPosDisabledText = "POS terminali kapalı (Ayarlar → Donanım & POS).";
// A payment whose amount is not a finite number; nothing is sent.
inline constexpr const char* kPosBadAmountText = "Geçersiz ödeme tutarı: tutar sonlu bir sayı olmalı.";

// The terminal's configuration taken from the settings, with the fallbacks for absent keys.
PosConfig pos_config_from_settings(const AppSettings& s);

}  // namespace tarnik::hardware
