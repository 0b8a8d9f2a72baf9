#include "lib/payment_desk.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "hardware/pos_service.h"
#include "lib/core_state.h"
#include "util/panic.h"
#include "util/record_codec.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik {

namespace {

using db::PaymentVerdict;
using db::StoredPayment;

// The pause before a store that did not take the verdict is tried again.
constexpr auto kRetryPause = std::chrono::milliseconds(500);

// Whether the store's text says that another connection holds it: a lock that goes away by
// itself, for which the payment keeps waiting. The texts are the engine's own.
bool store_busy(const std::string& error) {
  return error == sqlite3_errstr(SQLITE_BUSY) || error.rfind(sqlite3_errstr(SQLITE_LOCKED), 0) == 0;
}

OJson opt_json(const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(nullptr); }

// How long the terminal has had the payment, from its stamp: the payment is written just before
// the terminal is asked. Never below zero, should the clock have been set back meanwhile.
std::int64_t waited_ms(const StoredPayment& p) {
  const auto asked = util::parse_utc_time(p.created_at);
  if (!asked) return 0;
  const util::UtcTime now = util::utc_now();
  const std::int64_t ns = (now.seconds - asked->seconds) * 1000000000 + (now.nanos - asked->nanos);
  return ns < 0 ? 0 : ns / 1000000;
}

OJson view_of(const StoredPayment& p, bool waiting, const hardware::PosService& pos) {
  OJson copy = nullptr;
  if (p.copy) {
    copy = OJson::parse(*p.copy, nullptr, false);
    if (copy.is_discarded()) copy = nullptr;
  }
  OJson v = OJson::object();
  v["id"] = p.id;
  v["state"] = p.state;
  v["waiting"] = waiting;
  v["method"] = p.method;
  v["amount"] = p.amount;
  v["outcome"] = opt_json(p.outcome);
  v["message"] = opt_json(p.message);
  v["reply"] = opt_json(p.reply);
  v["taken"] = p.taken;
  v["error"] = opt_json(p.error);
  v["sale_id"] = opt_json(p.sale_id);
  v["copy"] = std::move(copy);
  v["created_at"] = p.created_at;
  // While the terminal has it: how long so far, and how long its answer is waited for.
  v["waited_ms"] = waiting ? OJson(waited_ms(p)) : OJson(nullptr);
  v["reply_bound_ms"] = waiting ? OJson(pos.timeouts().payment_reply_ms) : OJson(nullptr);
  return v;
}

// An amount as the counter counts it: in whole kuruş, rounded half away from zero on its
// shortest decimal text (1.005 is written "1.005" and gives 101, although the double below it
// is 1.00499…), with the number of decimals that text has. NaN kuruş for an amount that is
// not finite.
struct Kurus {
  double kurus;
  std::size_t decimals;
};

Kurus kurus_of(double amount) {
  if (!std::isfinite(amount)) return {std::numeric_limits<double>::quiet_NaN(), 0};
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::fixed);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  double k = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), k);
  auto digit = [&](std::size_t i) { return i < frac.size() ? frac[i] - '0' : 0; };
  k = k * 100 + digit(0) * 10 + digit(1) + (digit(2) >= 5 ? 1 : 0);
  return {amount < 0 ? -k : k, frac.size()};
}

// What the desk refuses to charge; checked before anything is written or sent.
Status check_sale(const db::SaleRequest& sale) {
  if (sale.items.empty()) return err(kPaymentEmptyText);
  if (!std::isfinite(sale.total_amount)) return err(hardware::kPosBadAmountText);
  const Kurus total = kurus_of(sale.total_amount);
  if (total.decimals > 2) return err(kPaymentNotKurusText);
  double lines = 0;
  for (const auto& i : sale.items) lines += kurus_of(i.total_price).kurus;
  if (!(total.kurus == lines - kurus_of(sale.discount_amount).kurus)) return err(kPaymentNotLinesText);
  if (sale.total_amount < 0) return err(kPaymentNegativeText);
  if (sale.total_amount == 0 && sale.payment_method != "CASH" && sale.payment_method != "ACCOUNT") {
    return err(kPaymentZeroCardText);
  }
  return {};
}

const char* outcome_of(hardware::PosVerdict::Kind k) {
  switch (k) {
    case hardware::PosVerdict::Kind::Approved:
      return "approved";
    case hardware::PosVerdict::Kind::Refused:
      return "refused";
    case hardware::PosVerdict::Kind::TimedOut:
      return "timeout";
    case hardware::PosVerdict::Kind::Unknown:
      return "unknown";
    case hardware::PosVerdict::Kind::Failed:
      break;
  }
  return "failed";
}

// The verdict as it is written: a terminal that took the money, or a cash payment whatever the
// terminal said, is recorded; any other payment waits for the cashier.
struct Settlement {
  PaymentVerdict verdict;
  bool record = false;
};

Settlement settlement_of(const hardware::PosVerdict& v, const std::string& method) {
  Settlement s;
  s.verdict.outcome = outcome_of(v.kind);
  s.verdict.message = v.text;
  if (!v.reply.empty()) s.verdict.reply = v.reply;
  s.verdict.taken = v.approved();
  s.verdict.at = util::utc_stamp();
  s.record = v.approved() || method == "CASH";
  return s;
}

// What a recording by the cashier writes. An approval keeps its verdict; an asked payment with
// no verdict, or one whose outcome the terminal left unknown, is recorded from the terminal's
// slip (taken); a refusal or a failure is recorded by hand (nothing taken).
PaymentVerdict recording_of(const StoredPayment& p) {
  PaymentVerdict v;
  if (p.state != "asked") {
    v.outcome = p.outcome;
    v.message = p.message;
    v.reply = p.reply;
    v.at = p.verdict_at;
  }
  v.taken = p.state != "refused" || p.outcome == "timeout" || p.outcome == "unknown";
  return v;
}

// A verdict the store refused, kept until a write of it lands: the store still holds the payment
// "asked".
struct Kept {
  std::string id;
  Settlement settlement;
  std::string error;  // the store's text
};

// The payment as it would stand had the store taken the verdict alone.
StoredPayment with_verdict(StoredPayment p, const Kept& k) {
  const PaymentVerdict& v = k.settlement.verdict;
  p.state = v.taken ? "approved" : "refused";
  p.outcome = v.outcome;
  p.message = v.message;
  p.reply = v.reply;
  p.taken = v.taken;
  p.verdict_at = v.at;
  p.error = k.error;
  return p;
}

Result<db::SaleRequest> stored_sale(const StoredPayment& p) {
  const Json j = Json::parse(p.sale, nullptr, false);
  if (j.is_discarded()) return err("Ödemenin satış kaydı okunamadı.");
  auto sale = db::SaleRequest::from_json(j);
  if (!sale) return err("Ödemenin satış kaydı okunamadı: " + sale.error());
  return sale;
}

}  // namespace

struct PaymentDesk::Shared {
  mutable std::mutex mu;
  std::condition_variable wake;  // a pause between tries ends early at stop()
  // The payment whose terminal conversation runs now, until its verdict is written or kept.
  std::optional<std::string> running;
  // The verdict the store refused, until a write of it lands.
  std::optional<Kept> kept;
  PaymentEvents events;
  // Conversation threads that have not ended yet (their last event included).
  int live = 0;
  bool stopped = false;

  // The verdict kept for the store's unfinished payment `row`; one kept for a payment that
  // moved on is forgotten. Under the Database lock and `mu`.
  std::optional<Kept> kept_for(const std::optional<StoredPayment>& row) {
    if (kept && (!row || row->id != kept->id || row->state != "asked")) kept.reset();
    return kept;
  }

  // The view of the store's unfinished payment, or null. Under the Database lock.
  Result<OJson> view(db::Database& d, const hardware::PosService& pos) {
    TARNIK_TRY_ASSIGN(const auto row, d.get_open_payment());
    std::lock_guard l(mu);
    const auto k = kept_for(row);
    if (!row) return OJson(nullptr);
    return view_of(k ? with_verdict(*row, *k) : *row, running == row->id, pos);
  }

  void emit() const {
    PaymentEvents to;
    {
      std::lock_guard l(mu);
      to = events;
    }
    if (to) to(kPaymentChangedEvent, nullptr);
  }

  // What one try at writing the verdict left: whether it is dealt with (written, the payment
  // moved on, or no store to write to) and whether the view changed without that.
  struct Tried {
    bool done = true;
    bool changed = false;
  };

  Tried write(const std::weak_ptr<DbMutex>& store, const std::string& id, const db::SaleRequest& sale,
              const Settlement& s) {
    const auto open = store.lock();
    if (!open) return {};
    auto g = open->lock();
    // A closed or poisoned store: the payment stays asked.
    if (!g) return {};
    {
      std::lock_guard l(mu);
      if (stopped) return {};
      // Written meanwhile by the cashier's answer, or the payment moved on.
      if (running != id && !(kept && kept->id == id)) return {};
    }
    const Status written = (*g)->settle_payment(id, s.verdict, s.record ? &sale : nullptr);
    std::lock_guard l(mu);
    return after_write(id, s, written);
  }

  // What a write for payment `id` leaves of its verdict `s` (the conversation's try, or the
  // cashier's answer to a kept verdict), under the Database lock and `mu`. Landed, or the payment moved on
  // meanwhile (another process ended it, which keeps what it has): the verdict is forgotten. A
  // lock held by another connection changes nothing. Any other fault may last (a full disk,
  // say): the verdict is kept with the store's text, so the cashier sees it meanwhile.
  Tried after_write(const std::string& id, const Settlement& s, const Status& written) {
    if (written || written.error() == db::kPaymentGoneText) {
      if (running == id) running.reset();
      if (kept && kept->id == id) kept.reset();
      return {};
    }
    if (store_busy(written.error())) return {false, false};
    if (running == id) {
      running.reset();
      kept = Kept{id, s, written.error()};
      return {false, true};
    }
    if (!kept || kept->id != id) return {};
    if (kept->error == written.error()) return {false, false};
    kept->error = written.error();
    return {false, true};
  }

  // The conversation thread's body; `live` counts it until it returns.
  static void converse(const std::shared_ptr<Shared>& self, const std::weak_ptr<DbMutex>& store,
                       const hardware::PosService& pos, const std::string& id, const db::SaleRequest& sale) {
    try {
      const Settlement s =
          settlement_of(pos.pay(sale.total_amount, sale.payment_method), sale.payment_method);
      for (;;) {
        const Tried t = self->write(store, id, sale, s);
        if (t.done) break;
        if (t.changed) self->emit();
        std::unique_lock l(self->mu);
        if (self->wake.wait_for(l, kRetryPause, [&] { return self->stopped; })) break;
      }
    } catch (const std::exception& e) {
      report_panic(&e);
    } catch (...) {
      report_panic(nullptr);
    }
    self->finish(id);
  }

  // The end of a conversation, whatever it wrote: a payment left unwritten is asked with no
  // conversation, for the cashier to look at the terminal.
  void finish(const std::string& id) {
    {
      std::lock_guard l(mu);
      if (running == id) running.reset();
      if (kept && kept->id == id) kept.reset();
    }
    emit();
    std::lock_guard l(mu);
    --live;
  }
};

PaymentDesk::PaymentDesk() : shared_(std::make_shared<Shared>()) {}

void PaymentDesk::set_events(PaymentEvents events) {
  std::lock_guard l(shared_->mu);
  shared_->events = std::move(events);
}

void PaymentDesk::stop() {
  {
    std::lock_guard l(shared_->mu);
    shared_->stopped = true;
  }
  shared_->wake.notify_all();
}

bool PaymentDesk::conversing() const {
  std::lock_guard l(shared_->mu);
  return shared_->live > 0;
}

Result<OJson> PaymentDesk::start(CoreState& s, const db::SaleRequest& sale, const Json* copy) {
  TARNIK_TRY(check_sale(sale));
  StoredPayment p;
  p.id = util::new_ulid();
  p.state = "asked";
  p.open = true;
  p.method = sale.payment_method;
  p.amount = sale.total_amount;
  p.sale = dump_json(codec::encode(sale));
  if (copy) p.copy = dump_json(*copy);
  p.created_at = p.updated_at = util::utc_stamp();
  const bool ask_terminal = p.method != "ACCOUNT";
  {
    TARNIK_TRY_ASSIGN(auto g, s.db->lock());
    // Held from the check through the write: a stop that comes meanwhile waits for the write,
    // and the payment goes on as one started just before the stop.
    std::lock_guard l(shared_->mu);
    // The quit has begun: a verdict would be dropped, so the terminal is not asked.
    if (shared_->stopped) return err(kStoreClosedText);
    TARNIK_TRY_ASSIGN(const auto open, g->get_open_payment());
    if (open) return err(db::kPaymentOpenText);
    if (!ask_terminal) {
      // A sale on account takes no money now: no terminal, and recorded with the payment.
      PaymentVerdict v;
      v.outcome = "none";
      TARNIK_TRY_ASSIGN(const std::string sale_id, g->add_recorded_payment(p, sale, v));
      p.state = "recorded";
      p.outcome = v.outcome;
      p.sale_id = sale_id;
    } else {
      TARNIK_TRY(g->add_payment(p));
      shared_->running = p.id;
      ++shared_->live;
    }
  }
  shared_->emit();
  if (!ask_terminal) return view_of(p, false, s.pos);

  // A copy of the service is a handle to the same configuration.
  const hardware::PosService pos = s.pos;
  const std::weak_ptr<DbMutex> store = s.db;
  try {
    std::thread([self = shared_, store, pos, id = p.id, sale] {
      Shared::converse(self, store, pos, id, sale);
    }).detach();
  } catch (const std::system_error& e) {
    // Nothing was sent: the payment ends as a terminal failure would.
    hardware::PosVerdict failed;
    failed.text = std::string("Terminal ile iletişim başlatılamadı: ") + e.what();
    (void)shared_->write(store, p.id, sale, settlement_of(failed, sale.payment_method));
    shared_->finish(p.id);
  }
  return view_of(p, true, s.pos);
}

Result<OJson> PaymentDesk::open_view(CoreState& s) {
  TARNIK_TRY_ASSIGN(auto g, s.db->lock());
  return shared_->view(*g, s.pos);
}

Result<OJson> PaymentDesk::resolve(CoreState& s, const std::string& id, const std::string& action) {
  if (action != "record" && action != "cancel" && action != "seen") {
    return err("Geçersiz ödeme işlemi: \"" + action + "\" (record, cancel veya seen olmalı).");
  }
  OJson view = nullptr;
  Status failed;
  {
    TARNIK_TRY_ASSIGN(auto g, s.db->lock());
    db::Database& d = *g;
    TARNIK_TRY_ASSIGN(const auto row, d.get_open_payment());
    if (!row || row->id != id) return err(db::kPaymentGoneText);
    std::optional<Kept> kept;
    {
      std::lock_guard l(shared_->mu);
      if (shared_->running == id) return err(kPaymentWaitingText);
      kept = shared_->kept_for(row);
    }
    StoredPayment p = kept ? with_verdict(*row, *kept) : *row;
    // Whatever a write of a kept verdict answers, it is the verdict's last try.
    auto tried = [&](const Status& st) {
      std::lock_guard l(shared_->mu);
      (void)shared_->after_write(id, kept->settlement, st);
    };
    if (action == "seen") {
      if (p.state != "recorded") return err(kPaymentNotRecordedText);
      TARNIK_TRY(d.close_recorded_payment(id));
    } else if (action == "cancel") {
      if (p.state == "approved") return err(kPaymentTakenText);
      if (p.state == "recorded") return err(kPaymentRecordedText);
      Status cancelled;
      if (kept) {
        // The terminal's refusal stays with the closed payment.
        cancelled = d.settle_payment(id, kept->settlement.verdict, nullptr);
        tried(cancelled);
      }
      if (cancelled) cancelled = d.cancel_payment(id);
      if (!cancelled) {
        if (!kept || cancelled.error() == db::kPaymentGoneText) return std::move(cancelled).take_error();
        failed = std::move(cancelled);
      }
    } else {
      if (p.state == "recorded") return err(kPaymentRecordedText);
      TARNIK_TRY_ASSIGN(const db::SaleRequest sale, stored_sale(p));
      const PaymentVerdict v = recording_of(p);
      auto recorded = d.record_payment(id, sale, v);
      if (kept) {
        Status st;
        if (!recorded) st = err(recorded.error());
        tried(st);
      }
      if (recorded) {
        p.state = "recorded";
        p.outcome = v.outcome;
        p.taken = v.taken;
        p.error.reset();
        p.sale_id = *recorded;
      } else {
        if (recorded.error() == db::kPaymentGoneText) return err(recorded.error());
        // The failure is shown with the payment until a recording succeeds.
        failed = err(recorded.error());
        p.error = recorded.error();
        // A kept verdict's failure stays in memory: the store has not taken the verdict.
        if (!kept) (void)d.set_payment_error(id, recorded.error());
      }
      view = view_of(p, false, s.pos);
    }
  }
  shared_->emit();
  if (!failed) return std::move(failed).take_error();
  return view;
}

}  // namespace tarnik
