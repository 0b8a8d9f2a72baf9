// The payment desk: owns a payment at the counter from the moment the terminal is asked until
// its sale is recorded, whether or not a page is there to see it.
//
// The state machine is the store's (db/payments.cpp): a payment is written "asked" before the
// terminal is asked, and every later write names the states it starts from, so a second
// verdict or a second sale of one payment cannot be written. The desk adds what the store cannot
// know: which payment's terminal conversation this process is running, and a verdict the store
// could not take.
//
// The conversation runs on a thread of its own, since it blocks for as long as the terminal
// holds the payment. It writes its verdict itself: an approval, and any verdict of a cash
// payment, records the sale in the transaction that writes the verdict (a sale the store
// refuses leaves the verdict written alone, with the store's text, for the cashier to record
// again); a card payment that the terminal did not take is left "refused" for the cashier.
//
// A verdict the store cannot take at all is tried again every half second until it lands.
// While another connection holds the store's lock the payment keeps waiting, and no command
// may end it. Any other fault (a full disk, a file system gone read-only, an I/O error) may
// last: the desk then keeps the verdict in memory with the store's text, and the view shows the
// payment as the verdict alone would have left it, not waiting. The cashier's "record" writes the sale with
// that verdict; for a verdict that is no approval "cancel" writes it with the close. Whichever write lands
// first, the conversation's or the cashier's, is the only one. The file holds the payment "asked" until then.
//
// Every change is followed by the event "payment-changed" with a null payload: the page reads
// get_open_payment again on it, so a lost event costs only time.
//
// Lock order: the Database mutex, then the desk's own mutex (which guards which conversation
// runs, the kept verdict, how many threads are alive, the event sink and the stop), never the
// other way round. Neither is held while the terminal is asked, while the conversation pauses
// between tries, or while an event goes out. The running conversation and the kept verdict are
// set and cleared under the Database lock, so a command that holds it sees the store and the
// desk agree; only the end of a conversation clears them without it: one stopped by stop(),
// one left without a store to write to (gone, closed or poisoned), or one that failed inside.
//
// Ending the program: stop() is called first; from then on no payment starts, and the
// conversation writes nothing: a verdict that arrives, or one kept, is dropped and a try that
// failed is not repeated. Once the store has closed, every lock of it fails, and the
// conversation then drops its verdict too. Either way the payment stays "asked" in the file,
// and the next start asks the cashier about it ("Ödeme Sonucu Bilinmiyor"). start() holds the
// desk's mutex (inside the Database lock) from its look at the stop through the write of the
// new payment, so a stop that comes meanwhile waits for that write, which the store's busy wait
// bounds; the payment then goes on as one started just before the stop: its terminal is asked
// and its verdict dropped. The thread is detached and holds only a weak reference to the
// store: the program does not wait for it, and once the store is gone it writes nothing; its
// end still sends "payment-changed".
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
// The amounts a payment may not start with.
inline constexpr const char* kPaymentNotKurusText = "Ödeme tutarı kuruş hassasiyetinde değil.";
inline constexpr const char* kPaymentNotLinesText = "Ödeme tutarı sepet satırlarının toplamıyla uyuşmuyor.";
inline constexpr const char* kPaymentNegativeText = "Ödeme tutarı sıfırdan küçük olamaz.";
inline constexpr const char* kPaymentZeroCardText = "Sıfır tutarlı kart ödemesi alınamaz.";

// The view of a payment (keys in this order): id, state, waiting, method, amount, outcome,
// message, reply, taken, error, sale_id, copy, created_at, waited_ms, reply_bound_ms. Each
// command answers it, or null when no payment is unfinished. While `waiting`, `waited_ms` is how
// long ago the terminal was asked (from created_at, as the view was made) and `reply_bound_ms`
// how long its answer is waited for (counted from the send); both are null otherwise.
class PaymentDesk {
 public:
  PaymentDesk();

  // Sets where "payment-changed" goes (the set-up hook, once); without it none is sent.
  void set_events(PaymentEvents events);

  // Starts a payment of `sale` (method and amount are the sale's). Refused, before anything is
  // written or sent, for an empty sale and for an amount that is not finite, not whole kuruş,
  // not the lines' total less the discount, below zero, or zero for a method other than "CASH"
  // and "ACCOUNT"; and while a payment is unfinished. "ACCOUNT" asks no terminal and is
  // recorded at once; any other method starts the terminal conversation and answers without
  // waiting for it. Refused with kStoreClosedText once stop() has been called. `copy` is the
  // page's copy (any JSON object, or none).
  Result<OJson> start(CoreState& s, const db::SaleRequest& sale, const Json* copy);
  // The view of the unfinished payment, or null.
  Result<OJson> open_view(CoreState& s);
  // "record", "cancel" or "seen" on the unfinished payment `id`.
  Result<OJson> resolve(CoreState& s, const std::string& id, const std::string& action);

  // The program is ending: the conversation writes nothing from now on, so its payment stays
  // "asked" in the file. Waits only for a payment start() is writing; the conversation is not
  // waited for.
  void stop();

  // Whether a terminal conversation's thread is still at work (its last event included).
  bool conversing() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tarnik
