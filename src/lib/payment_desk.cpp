#include "lib/payment_desk.h"

#include <cmath>
#include <exception>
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

// A verdict the store could not take, reported in its place until a recording writes it.
struct HeldVerdict {
  std::string id;
  std::string state;  // "approved" or "refused"
  PaymentVerdict verdict;
  std::optional<std::string> error;
};

OJson opt_json(const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(nullptr); }

OJson view_of(const StoredPayment& p, bool waiting) {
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
  return v;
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
  // The payment whose terminal conversation runs now (until its verdict is written).
  std::optional<std::string> running;
  std::optional<HeldVerdict> held;
  PaymentEvents events;
  // Conversation threads that have not ended yet (their last event included).
  int live = 0;
  // Set when the program ends: a verdict that arrives afterwards is dropped.
  bool stopped = false;
  // Taken before the Database lock is given back and held while the event goes out, so that
  // events leave in the order of the changes they tell of. Never held with `mu`.
  std::mutex order_mu;

  std::unique_lock<std::mutex> in_order() { return std::unique_lock(order_mu); }

  // The unfinished row as the cashier is to see it: a held verdict in place of the row's
  // "asked". Under `mu`.
  StoredPayment effective(StoredPayment p) const {
    if (held && held->id == p.id && p.state == "asked") {
      p.state = held->state;
      p.outcome = held->verdict.outcome;
      p.message = held->verdict.message;
      p.reply = held->verdict.reply;
      p.taken = held->verdict.taken;
      p.verdict_at = held->verdict.at;
      p.error = held->error;
    }
    return p;
  }

  // The view of the store's unfinished payment, or null. Under the Database lock.
  Result<OJson> view(db::Database& d) const {
    TARNIK_TRY_ASSIGN(const auto row, d.get_open_payment());
    if (!row) return OJson(nullptr);
    std::lock_guard l(mu);
    return view_of(effective(*row), running == row->id);
  }

  void emit(const OJson& payload) const {
    PaymentEvents to;
    {
      std::lock_guard l(mu);
      to = events;
    }
    if (to) to(kPaymentChangedEvent, payload);
  }

  // Writes the terminal's verdict on payment `id`, under the Database lock. A payment that
  // moved on meanwhile (another process closed it) keeps what it has.
  void settle_locked(db::Database& d, const std::string& id, const db::SaleRequest& sale,
                     const Settlement& s) {
    std::optional<HeldVerdict> hold;
    const std::string state = s.verdict.taken ? "approved" : "refused";
    if (s.record) {
      auto recorded = d.record_payment(id, sale, s.verdict);
      if (!recorded && recorded.error() != db::kPaymentGoneText) {
        auto written = d.set_payment_verdict(id, state, s.verdict, recorded.error());
        if (!written && written.error() != db::kPaymentGoneText)
          hold = HeldVerdict{id, state, s.verdict, recorded.error()};
      }
    } else {
      auto written = d.set_payment_verdict(id, state, s.verdict, std::nullopt);
      if (!written && written.error() != db::kPaymentGoneText)
        hold = HeldVerdict{id, state, s.verdict, std::nullopt};
    }
    std::lock_guard l(mu);
    if (running == id) running.reset();
    if (hold) held = std::move(hold);
  }

  // The end of a conversation: the verdict written (or held), then the event.
  void settle(const std::weak_ptr<DbMutex>& store, const std::string& id, const db::SaleRequest& sale,
              const Settlement& s) {
    OJson payload = nullptr;
    auto db = store.lock();
    bool stopping = false;
    {
      std::lock_guard l(mu);
      stopping = stopped;
    }
    if (!db || stopping) {
      // The program is ending: the row stays "asked" for the next start.
      std::lock_guard l(mu);
      if (running == id) running.reset();
      return;
    }
    std::unique_lock<std::mutex> order;
    {
      auto g = db->lock();
      if (!g) {
        std::lock_guard l(mu);
        if (running == id) running.reset();
        held = HeldVerdict{id, s.verdict.taken ? "approved" : "refused", s.verdict, std::nullopt};
      } else {
        settle_locked(**g, id, sale, s);
        if (auto v = view(**g)) payload = std::move(*v);
        order = in_order();
      }
    }
    emit(payload);
  }

  // The conversation thread's body; `live` counts it until it returns.
  static void converse(const std::shared_ptr<Shared>& self, const std::weak_ptr<DbMutex>& store,
                       const hardware::PosService& pos, const std::string& id, const db::SaleRequest& sale) {
    try {
      const hardware::PosVerdict verdict = pos.pay(sale.total_amount, sale.payment_method);
      self->settle(store, id, sale, settlement_of(verdict, sale.payment_method));
    } catch (const std::exception& e) {
      report_panic(&e);
      self->abandon(id);
    } catch (...) {
      report_panic(nullptr);
      self->abandon(id);
    }
    std::lock_guard l(self->mu);
    --self->live;
  }

  // A conversation that failed inside: the payment is left as asked with no conversation, for
  // the cashier to look at the terminal.
  void abandon(const std::string& id) {
    {
      std::lock_guard l(mu);
      if (running == id) running.reset();
    }
    emit(nullptr);
  }
};

PaymentDesk::PaymentDesk() : shared_(std::make_shared<Shared>()) {}

void PaymentDesk::set_events(PaymentEvents events) {
  std::lock_guard l(shared_->mu);
  shared_->events = std::move(events);
}

void PaymentDesk::stop() {
  std::lock_guard l(shared_->mu);
  shared_->stopped = true;
}

bool PaymentDesk::conversing() const {
  std::lock_guard l(shared_->mu);
  return shared_->live > 0;
}

Result<OJson> PaymentDesk::start(CoreState& s, const db::SaleRequest& sale, const Json* copy) {
  StoredPayment p;
  bool ask_terminal = true;
  std::unique_lock<std::mutex> order;
  {
    TARNIK_TRY_ASSIGN(auto g, s.db->lock());
    TARNIK_TRY_ASSIGN(const auto open, g->get_open_payment());
    if (open) return err(db::kPaymentOpenText);
    if (sale.items.empty()) return err(kPaymentEmptyText);
    if (!std::isfinite(sale.total_amount)) return err(hardware::kPosBadAmountText);

    p.id = util::new_ulid();
    p.state = "asked";
    p.open = true;
    p.method = sale.payment_method;
    p.amount = sale.total_amount;
    p.sale = dump_json(codec::encode(sale));
    if (copy) p.copy = dump_json(*copy);
    p.created_at = p.updated_at = util::utc_stamp();
    {
      // What the desk held belongs to a payment that has closed since.
      std::lock_guard l(shared_->mu);
      shared_->held.reset();
    }
    if (p.method == "ACCOUNT") {
      // A sale on account takes no money now: no terminal, and recorded with the payment.
      PaymentVerdict v;
      v.outcome = "none";
      TARNIK_TRY_ASSIGN(const std::string sale_id, g->add_recorded_payment(p, sale, v));
      p.state = "recorded";
      p.outcome = v.outcome;
      p.sale_id = sale_id;
      ask_terminal = false;
    } else {
      TARNIK_TRY(g->add_payment(p));
      std::lock_guard l(shared_->mu);
      shared_->running = p.id;
      ++shared_->live;
    }
    order = shared_->in_order();
  }

  const OJson view = view_of(p, ask_terminal);
  // Sent before the conversation starts, so that it comes before the verdict's event.
  shared_->emit(view);
  order.unlock();
  if (!ask_terminal) return view;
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
    shared_->settle(store, p.id, sale, settlement_of(failed, sale.payment_method));
    std::lock_guard l(shared_->mu);
    --shared_->live;
  }
  return view;
}

Result<OJson> PaymentDesk::open_view(CoreState& s) {
  TARNIK_TRY_ASSIGN(auto g, s.db->lock());
  return shared_->view(*g);
}

Result<OJson> PaymentDesk::resolve(CoreState& s, const std::string& id, const std::string& action) {
  if (action != "record" && action != "cancel" && action != "seen") {
    return err("Geçersiz ödeme işlemi: \"" + action + "\" (record, cancel veya seen olmalı).");
  }
  OJson view = nullptr;
  Status failed;
  std::unique_lock<std::mutex> order;
  {
    TARNIK_TRY_ASSIGN(auto g, s.db->lock());
    db::Database& d = *g;
    TARNIK_TRY_ASSIGN(const auto row, d.get_open_payment());
    if (!row || row->id != id) return err(db::kPaymentGoneText);
    StoredPayment p;
    std::optional<HeldVerdict> held;
    {
      std::lock_guard l(shared_->mu);
      if (shared_->running == id) return err(kPaymentWaitingText);
      p = shared_->effective(*row);
      if (shared_->held && shared_->held->id == id && row->state == "asked") held = shared_->held;
    }
    auto forget_held = [&] {
      std::lock_guard l(shared_->mu);
      if (shared_->held && shared_->held->id == id) shared_->held.reset();
    };

    if (action == "seen") {
      if (p.state != "recorded") return err(kPaymentNotRecordedText);
      TARNIK_TRY(d.close_recorded_payment(id));
    } else if (action == "cancel") {
      if (p.state == "approved") return err(kPaymentTakenText);
      if (p.state == "recorded") return err(kPaymentRecordedText);
      TARNIK_TRY(d.cancel_payment(id, held ? std::optional<PaymentVerdict>(held->verdict) : std::nullopt));
      forget_held();
    } else {
      if (p.state == "recorded") return err(kPaymentRecordedText);
      TARNIK_TRY_ASSIGN(const db::SaleRequest sale, stored_sale(p));
      // An approval keeps its verdict; a refusal is recorded by hand (nothing taken); an asked
      // payment without a verdict is recorded from the terminal's slip (taken).
      PaymentVerdict v;
      if (p.state != "asked") {
        v.outcome = p.outcome;
        v.message = p.message;
        v.reply = p.reply;
        v.at = p.verdict_at;
      }
      v.taken = p.state != "refused";
      auto recorded = d.record_payment(id, sale, v);
      if (recorded) {
        forget_held();
        p.state = "recorded";
        p.outcome = v.outcome;
        p.taken = v.taken;
        p.error.reset();
        p.sale_id = *recorded;
        view = view_of(p, false);
      } else {
        // The failure is shown with the payment until a recording succeeds.
        failed = err(recorded.error());
        if (recorded.error() == db::kPaymentGoneText) return err(recorded.error());
        p.error = recorded.error();
        bool noted = false;
        {
          std::lock_guard l(shared_->mu);
          if (shared_->held && shared_->held->id == id) {
            shared_->held->error = p.error;
            noted = true;
          }
        }
        if (!noted) (void)d.set_payment_error(id, recorded.error());
        view = view_of(p, false);
      }
    }
    order = shared_->in_order();
  }
  shared_->emit(view);
  if (!failed) return std::move(failed).take_error();
  return view;
}

}  // namespace tarnik
