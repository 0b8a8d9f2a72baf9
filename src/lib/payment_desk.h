// The payment desk: owns a payment at the counter from the moment the terminal is asked until
// its sale is recorded, whether or not a page is there to see it.
//
// A payment is written to the store in state "asked" before the terminal is asked
// (db/payments.cpp). The terminal conversation then runs on a thread of the desk's own, since
// it blocks for as long as the terminal holds the payment. Its verdict is written by that
// thread: an approval, and any verdict of a cash payment, records the sale in the transaction
// that marks the payment recorded; a card payment's refusal, time-out or failure leaves it
// "refused" for the cashier to record by hand or cancel. When the store cannot take the
// recording, the verdict is written alone with the failure's text; when it cannot take even
// that, the verdict is held here, in memory, and reported as if written until a recording
// writes it with the sale.
//
// Every change is followed by the event "payment-changed" with the payment's view after it
// (null once it closed); the page reads get_open_payment again on it, so a lost event costs
// only time.
//
// Lock order: the Database mutex first, then one of the desk's two: its state mutex, or its
// event-order mutex, which a change takes before it gives the Database back and holds while
// its event goes out (so events leave in the order of the changes). Neither is held while the
// Database mutex is taken, nor with the other; the state mutex never while the terminal is
// asked or an event is sent. While a command or the conversation thread holds the Database
// mutex, only it changes the desk's state, so what it read under both stays true until it
// lets the Database go.
//
// Ending the program: the conversation thread is detached. It holds shared owners of the
// desk's state and of the terminal configuration, and only a weak reference to the Database:
// a verdict that arrives once the store has closed is dropped, and the payment is still
// "asked" in the file, which the next start reports as asked with no conversation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.h"
#include "util/json.h"
#include "util/result.h"

namespace tarnik {

struct CoreState;

// Where the desk's events go; any thread.
using PaymentEvents = std::function<void(std::string_view event, const OJson& payload)>;

inline constexpr const char* kPaymentChangedEvent = "payment-changed";
inline constexpr const char* kPaymentWaitingText = "Terminal yanıtı bekleniyor.";
inline constexpr const char* kPaymentTakenText =
    "Terminal ödemeyi aldı; satış kaydedilmeden ödeme kapatılamaz.";
inline constexpr const char* kPaymentEmptyText = "Sepet boş.";
inline constexpr const char* kPaymentRecordedText = "Bu ödemenin satışı zaten kaydedildi.";
inline constexpr const char* kPaymentNotRecordedText = "Bu ödemenin satışı henüz kaydedilmedi.";

// The view of a payment (keys in this order): id, state, waiting, method, amount, outcome,
// message, reply, taken, error, sale_id, copy, created_at. Each command answers it, or null
// when no payment is unfinished.
class PaymentDesk {
 public:
  PaymentDesk();

  // Sets where "payment-changed" goes (the set-up hook, once); without it none is sent.
  void set_events(PaymentEvents events);

  // Starts a payment of `sale` (method and amount are the sale's): refused while a payment is
  // unfinished, for an empty sale and for an amount that is not finite. "ACCOUNT" asks no
  // terminal and is recorded at once; any other method starts the terminal conversation and
  // answers without waiting for it. `copy` is the page's copy (any JSON object, or none).
  Result<OJson> start(CoreState& s, const db::SaleRequest& sale, const Json* copy);
  // The view of the unfinished payment, or null.
  Result<OJson> open_view(CoreState& s);
  // "record", "cancel" or "seen" on the unfinished payment `id`.
  Result<OJson> resolve(CoreState& s, const std::string& id, const std::string& action);

  // The program is ending: a verdict that arrives from now on is dropped, so the payment stays
  // "asked" in the file. Returns at once; the conversation is not waited for.
  void stop();

  // Whether a terminal conversation's thread is still at work (its last event included).
  bool conversing() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tarnik
