// The payment-terminal service's configuration holder: one PosConfig behind the service's own
// mutex, held through a shared pointer.
//
// Lock order: a caller that holds the Database mutex (and perhaps the scale's) may take this
// one last; it is only held while a configuration is copied or replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app_settings/app_settings.h"
#include "hardware/terminal_reply.h"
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
// reply size, and the pause after which a reply that holds a verdict but whose end its form
// cannot tell is taken as whole.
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
    Refused,   // the reply, complete by its form or holding a verdict, is no approval
    // The request went out and then, it may have charged:
    TimedOut,  // no verdict within the bound (nothing, or only ACKs and status lines or values)
    // The reply was cut or garbled, the terminal closed (or the size bound came) without a
    // verdict, a receive error.
    Unknown,
    // Before the terminal took the request: switched off, bad amount or address, no
    // connection, a write error.
    Failed,
  };
  Kind kind = Kind::Failed;
  // process_payment's text: a time-out and a receive error give "POS İşlem Zaman Aşımı: {}",
  // any other reply that is no approval "{brand} Hatası: {reply}".
  std::string text;
  // The terminal's reply as decoded text, as far as it came (none before the request went out).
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
  const PosTimeouts& timeouts() const { return timeouts_; }

  // Both calls read the terminal's reply whole, by read_reply: until it is complete by the
  // brand's form, the terminal closes, the size bound is reached, or the reply holds a verdict
  // whose end cannot be told and reply_quiet_ms pass without a byte; at the latest when the
  // reply bound, counted from the send, runs out.
  //
  // Sends the brand's test message and judges the reply. Each call has its own connection;
  // any thread. A poisoned configuration is a panic.
  Result<std::string> test_connection() const;
  // Sends the brand's sale message (or simulates it for "" and "127.0.0.1") and judges the
  // reply by judge_sale_reply. With the terminal switched off it fails at once with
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
// The form of the brand's replies: INPOS and PROFILO frame theirs, INGENICO, BEKO and TOKEN
// send JSON, every other brand a text line.
ReplyForm pos_reply_form(std::string_view brand);

inline constexpr const char* kPosDisabledText = "POS terminali kapalı (Ayarlar → Donanım & POS).";
// A payment whose amount is not a finite number; nothing is sent.
inline constexpr const char* kPosBadAmountText = "Geçersiz ödeme tutarı: tutar sonlu bir sayı olmalı.";

// The terminal's configuration taken from the settings, with the fallbacks for absent keys.
PosConfig pos_config_from_settings(const AppSettings& s);

}  // namespace tarnik::hardware
