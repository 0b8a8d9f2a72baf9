// The counter's payments through the dispatcher, on a real store file, against a loopback
// terminal on 127.0.0.2 that holds each payment until the test answers it: what is recorded
// for each verdict, the amounts a payment may not start with, the cashier's answers, a store
// that cannot take the verdict (locked by another program, or at fault), and a program that
// ends while the terminal holds the payment or while a payment is being written.
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>

#include "db/sqlite.h"
#include "hardware/device_fixtures.h"
#include "hardware/pos_service.h"
#include "sales/sales_fixture.h"
#include "support/held_store.h"

namespace tarnik::test {
namespace {

// A terminal that keeps every request and holds its connection until answer() or close().
class HeldTerminal {
 public:
  HeldTerminal() : listener_("127.0.0.2", 0) {
    thread_ = std::thread([this] { serve(); });
  }
  ~HeldTerminal() {
    {
      std::lock_guard l(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  bool ok() const { return listener_.ok(); }
  std::uint16_t port() const { return static_cast<std::uint16_t>(listener_.port()); }
  // Waits until `n` requests have come.
  bool wait_requests(std::size_t n) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(30), [&] { return requests_.size() >= n; });
  }
  std::vector<std::string> requests() {
    std::lock_guard l(mu_);
    return requests_;
  }
  // Sends the reply to the payment it holds and ends the connection ("" : closes without a word).
  void answer(std::string reply) {
    {
      std::lock_guard l(mu_);
      replies_.push_back(std::move(reply));
    }
    cv_.notify_all();
  }

 private:
  void serve() {
    for (;;) {
      {
        std::lock_guard l(mu_);
        if (stop_) return;
      }
      const int c = listener_.accept(100);
      if (c < 0) continue;
      std::string request;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 5000) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) request.assign(buf, static_cast<std::size_t>(n));
      }
      std::unique_lock l(mu_);
      requests_.push_back(std::move(request));
      cv_.notify_all();
      cv_.wait(l, [&] { return stop_ || !replies_.empty(); });
      if (!replies_.empty()) {
        const std::string reply = replies_.front();
        replies_.erase(replies_.begin());
        (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      l.unlock();
      ::close(c);
    }
  }

  Listener listener_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::string> requests_;
  std::vector<std::string> replies_;
  std::thread thread_;
};

constexpr const char* kApprovedText = "İşlem Başarılı (GENERIC). Fiş ÖKC üzerinden kesildi.";

Json item(const std::string& product, double qty, double price, double tax) {
  return {{"product_id", product},
          {"quantity", qty},
          {"unit_price", price},
          {"tax_amount", tax},
          {"total_price", qty * price}};
}

// Two lines: 2 × 12.00 and 1.234 × 35.90 at 10 %, 8.27 off.
Json sale(const std::string& method = "CREDIT_CARD", Json customer = nullptr) {
  return {{"branch_id", "main"},
          {"user_id", "admin"},
          {"customer_id", std::move(customer)},
          {"items", Json::array({item("A", 2, 12, 2.18), item("B", 1.234, 35.9, 4.03)})},
          {"total_amount", 60.03},
          {"discount_amount", 8.27},
          {"payment_method", method}};
}

Json page_copy() { return {{"method", "KART"}, {"lines", Json::array({{{"id", "A"}, {"quantity", 2}}})}}; }

class Desk : public SalesStore {
 protected:
  void SetUp() override {
    SalesStore::SetUp();
    ASSERT_TRUE(terminal.ok());
    prepare();
  }
  void TearDown() override {
    // No conversation may outlive the test's terminal and host.
    if (state->desk.conversing()) terminal.answer("DECLINED");
    EXPECT_TRUE(eventually([&] { return !state->desk.conversing(); }));
    core->set_host(nullptr);
  }

  // Products, the terminal's address and the events, as the program's set-up hands them over.
  void prepare() {
    if (rows("SELECT id FROM products WHERE id = 'A'").empty()) {
      product("A", "8690001", "Ayran", 10, 12);
      product("B", "8690002", "Peynir", 5, 35.9);
      customer("C1", "Ayşe", 50);
    }
    hardware::PosTimeouts t;
    t.payment_reply_ms = reply_ms;
    state->pos = hardware::PosService(t);
    state->pos.update_config({"127.0.0.2", terminal.port(), "GENERIC", terminal_on});
    core->set_host(&host);
    std::weak_ptr<shell::AppCore> weak = core;
    state->desk.set_events([weak](std::string_view e, const OJson& p) {
      if (auto c = weak.lock()) c->emit(e, p);
    });
  }

  // The program ends and starts again on the same store file.
  void restart() {
    core->set_host(nullptr);
    core = make_core();
    state = std::make_shared<CoreState>();
    StoreTest::SetUp();
    prepare();
  }

  Json start(const Json& s = sale(), const Json& copy = page_copy()) {
    return ok("start_payment", {{"sale", s}, {"copy", copy}});
  }
  Json resolve(const std::string& id, const std::string& action) {
    return ok("resolve_payment", {{"id", id}, {"action", action}});
  }
  std::string refused(const std::string& id, const std::string& action) {
    return fails("resolve_payment", {{"id", id}, {"action", action}});
  }
  // Waits until the open payment's view satisfies `done`, and answers it.
  template <class F>
  Json view_when(F&& done) {
    Json v;
    EXPECT_TRUE(eventually([&] {
      v = ok("get_open_payment");
      return done(v);
    })) << v.dump();
    return v;
  }
  Json settled() {
    return view_when([](const Json& v) { return v.is_object() && !v["waiting"].get<bool>(); });
  }
  // The payloads of the "payment-changed" events so far.
  std::vector<Json> events() {
    std::vector<Json> out;
    for (const auto& [name, payload] : host.events())
      if (name == "payment-changed") out.push_back(Json::parse(payload));
    return out;
  }
  // The sales recorded from one payment.
  std::string sales_of(const std::string& id) {
    return rows(
        "SELECT payment_method, total_amount, discount_amount, customer_id FROM sales WHERE payment_id = '" +
        id + "'");
  }

  int reply_ms = 90000;
  bool terminal_on = true;
  HeldTerminal terminal;
  RecordingHost host;
};

TEST_F(Desk, an_approved_payment_records_one_sale_with_its_payment_and_closes_once_seen) {
  const Json started = start();
  const std::string id = started["id"];
  EXPECT_TRUE(is_ulid(id)) << id;
  EXPECT_EQ(started.dump(), Json({{"id", id},
                                  {"state", "asked"},
                                  {"waiting", true},
                                  {"method", "CREDIT_CARD"},
                                  {"amount", 60.03},
                                  {"outcome", nullptr},
                                  {"message", nullptr},
                                  {"reply", nullptr},
                                  {"taken", false},
                                  {"error", nullptr},
                                  {"sale_id", nullptr},
                                  {"copy", page_copy()},
                                  {"created_at", started["created_at"]},
                                  {"waited_ms", started["waited_ms"]},
                                  {"reply_bound_ms", 90000}})
                                .dump());
  EXPECT_GE(started["waited_ms"].get<std::int64_t>(), 0);
  // The keys in the contract's order.
  std::vector<std::string> keys;
  const OJson in_order = ordered("get_open_payment");
  for (const auto& [key, value] : in_order.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "state", "waiting", "method", "amount", "outcome",
                                            "message", "reply", "taken", "error", "sale_id", "copy",
                                            "created_at", "waited_ms", "reply_bound_ms"}));
  // Written before the terminal was asked.
  EXPECT_EQ(rows("SELECT id, state, open_slot FROM payments"), id + "|asked|1\n");
  ASSERT_TRUE(terminal.wait_requests(1));
  EXPECT_EQ(terminal.requests()[0], "SALE|60.03|CREDIT_CARD|TRY\n");

  // While the terminal holds it, nothing else goes; only the time waited grows.
  const Json later = view_when([&](const Json& v) { return v["waited_ms"] > started["waited_ms"]; });
  Json same = later;
  same["waited_ms"] = started["waited_ms"];
  EXPECT_EQ(same, started);
  for (const char* action : {"record", "cancel", "seen"})
    EXPECT_EQ(refused(id, action), "Terminal yanıtı bekleniyor.");
  EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
            "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");

  terminal.answer("APPROVED");
  const Json done = settled();
  EXPECT_EQ(done["state"], "recorded");
  EXPECT_EQ(done["outcome"], "approved");
  EXPECT_EQ(done["message"], kApprovedText);
  EXPECT_EQ(done["reply"], "APPROVED");
  EXPECT_EQ(done["taken"], true);
  EXPECT_EQ(done["error"], nullptr);
  EXPECT_EQ(done["copy"], page_copy());
  // Answered: nothing is waited for.
  EXPECT_EQ(done["waited_ms"], nullptr);
  EXPECT_EQ(done["reply_bound_ms"], nullptr);
  const std::string sale_id = done["sale_id"];

  // Exactly the request, under the payment's id and the approval's time.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales"), "1\n");
  EXPECT_EQ(sales_of(id), "CREDIT_CARD|60.03|8.27|<null>\n");
  EXPECT_EQ(rows("SELECT id FROM sales"), sale_id + "\n");
  EXPECT_EQ(rows("SELECT product_id, quantity, unit_price, tax_amount, total_price FROM sale_items "
                 "WHERE sale_id = '" +
                 sale_id + "' ORDER BY rowid"),
            "A|2|12|2.18|24\nB|1.234|35.9|4.03|44.3006\n");
  // Bit for bit what the page sent, through the stored copy of the request.
  EXPECT_EQ(
      rows("SELECT total_amount = 60.03, discount_amount = 8.27, (SELECT COUNT(*) FROM sale_items WHERE "
           "sale_id = sales.id AND total_price = quantity * unit_price) FROM sales"),
      "1|1|2\n");
  EXPECT_EQ(rows("SELECT s.created_at = p.verdict_at FROM sales s JOIN payments p ON p.id = s.payment_id"),
            "1\n");
  EXPECT_EQ(rows("SELECT stock_quantity FROM products ORDER BY id"), "8\n3.766\n");

  for (const char* action : {"record", "cancel"})
    EXPECT_EQ(refused(id, action), "Bu ödemenin satışı zaten kaydedildi.");
  EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
            "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");
  EXPECT_EQ(resolve(id, "seen"), nullptr);
  EXPECT_EQ(ok("get_open_payment"), nullptr);
  EXPECT_EQ(refused(id, "seen"), "Ödeme bulunamadı veya sonuçlandı.");
  // Closed, it keeps neither the request nor the copy.
  EXPECT_EQ(rows("SELECT state, open_slot, sale, copy, sale_id FROM payments"),
            "recorded|<null>||<null>|" + sale_id + "\n");
  EXPECT_EQ(terminal.requests().size(), 1u);

  // Started, recorded, closed: each change was told, with no payload.
  EXPECT_EQ(events(), (std::vector<Json>{nullptr, nullptr, nullptr}));
}

TEST_F(Desk, bad_starts_are_refused_and_write_nothing) {
  Json empty = sale();
  empty["items"] = Json::array();
  // The sale with its total, discount and method changed.
  auto amounts = [](double total, double discount = 8.27, const char* method = "CREDIT_CARD") {
    Json s = sale(method);
    s["total_amount"] = total;
    s["discount_amount"] = discount;
    return Json{{"sale", s}};
  };
  Json free_lines = sale();
  for (auto& i : free_lines["items"]) i["total_price"] = 0;
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"empty", {{"sale", empty}}, "Sepet boş."},
      {"endless amount", amounts(std::numeric_limits<double>::infinity()), hardware::kPosBadAmountText},
      {"a third decimal", amounts(60.035), "Ödeme tutarı kuruş hassasiyetinde değil."},
      {"a third decimal that rounds to the lines' total", amounts(60.025, 8.275),
       "Ödeme tutarı kuruş hassasiyetinde değil."},
      {"a kuruş off the lines", amounts(60.04), "Ödeme tutarı sepet satırlarının toplamıyla uyuşmuyor."},
      {"the lines' total without the discount", amounts(68.3),
       "Ödeme tutarı sepet satırlarının toplamıyla uyuşmuyor."},
      {"below zero", amounts(-1.7, 70), "Ödeme tutarı sıfırdan küçük olamaz."},
      {"zero by card", amounts(0, 68.3), "Sıfır tutarlı kart ödemesi alınamaz."},
      {"zero by any other method", amounts(0, 68.3, "MEAL_CARD"), "Sıfır tutarlı kart ödemesi alınamaz."},
      {"copy not an object",
       {{"sale", sale()}, {"copy", "x"}},
       invalid_args("copy", "start_payment", "invalid type: string \"x\", expected a map")},
      {"no sale",
       {{"copy", page_copy()}},
       invalid_args("sale", "start_payment", "command start_payment missing required key sale")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fails("start_payment", c.args), c.error);
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM payments"), "0\n");
  EXPECT_EQ(ok("get_open_payment"), nullptr);
  // Nothing dialled the terminal.
  EXPECT_TRUE(terminal.requests().empty());
  EXPECT_TRUE(events().empty());
  // Without a copy the view holds none.
  EXPECT_EQ(ok("start_payment", {{"sale", sale()}})["copy"], nullptr);
}

// The amounts the desk takes: whole kuruş compared on the shortest decimal text, so a double's
// drift in the sum of the lines (44.3006 + 24 - 8.27) is no mismatch, and a total of zero for
// the methods that take no card.
TEST_F(Desk, whole_kurus_totals_of_the_lines_start_and_zero_is_taken_in_cash_and_on_account) {
  struct Case {
    const char* name;
    double total;
    double discount;
    const char* method;
    Json customer;
  } cases[] = {
      {"the lines less the discount", 60.03, 8.27, "CREDIT_CARD", nullptr},
      {"no discount", 68.3, 0, "CREDIT_CARD", nullptr},
      // 1.1 × 100 is 110.00000000000001 in doubles: whole kuruş by its text all the same.
      {"a total whose hundredfold is not whole in doubles", 1.1, 67.2, "CREDIT_CARD", nullptr},
      {"zero in cash", 0, 68.3, "CASH", nullptr},
      {"zero on account", 0, 68.3, "ACCOUNT", "C1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json s = sale(c.method, c.customer);
    s["total_amount"] = c.total;
    s["discount_amount"] = c.discount;
    const Json v = start(s);
    EXPECT_EQ(v["amount"], c.total);
    if (v["waiting"].get<bool>()) terminal.answer("APPROVED");
    const Json done = view_when([](const Json& w) { return w.is_object() && w["state"] == "recorded"; });
    EXPECT_EQ(resolve(done["id"], "seen"), nullptr);
  }
  EXPECT_EQ(rows("SELECT payment_method, total_amount FROM sales ORDER BY rowid"),
            "CREDIT_CARD|60.03\nCREDIT_CARD|68.3\nCREDIT_CARD|1.1\nCASH|0\nACCOUNT|0\n");
}

// What a card payment that took nothing leaves, and each of the cashier's answers to it.
TEST_F(Desk, a_card_payment_the_terminal_did_not_take_waits_for_the_cashier) {
  struct Case {
    const char* name;
    const char* reply;  // nullptr: the terminal never answers
    bool on;
    int reply_ms;
    const char* outcome;
    std::string message;  // "" : not looked at
    const char* action;
    bool taken;  // as recorded
  } cases[] = {
      {"declined, then cancelled", "DECLINED", true, 90000, "refused", "GENERIC Hatası: DECLINED", "cancel",
       false},
      {"declined, then recorded by hand", "DECLINED", true, 90000, "refused", "GENERIC Hatası: DECLINED",
       "record", false},
      // The terminal may have charged: recorded from its slip, as taken.
      {"timed out, then recorded", nullptr, true, 300, "timeout", "", "record", true},
      {"timed out, then cancelled", nullptr, true, 300, "timeout", "", "cancel", false},
      {"closed without a word, then recorded", "", true, 90000, "unknown", "", "record", true},
      {"switched off, then recorded by hand", nullptr, false, 90000, "failed", hardware::kPosDisabledText,
       "record", false},
      {"switched off, then cancelled", nullptr, false, 90000, "failed", hardware::kPosDisabledText, "cancel",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply_ms = c.reply_ms;
    terminal_on = c.on;
    restart();
    const std::size_t asked_before = terminal.requests().size();
    const Json started = start();
    const std::string id = started["id"];
    // The wait shows the bound this program gives the terminal.
    EXPECT_EQ(started["reply_bound_ms"], c.reply_ms);
    if (c.on) {
      ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
    }
    if (c.reply) terminal.answer(c.reply);
    const Json v = settled();
    // The terminal that never answered lets its connection go.
    if (c.on && !c.reply) terminal.answer("late");
    EXPECT_EQ(v["state"], "refused");
    EXPECT_EQ(v["outcome"], c.outcome);
    EXPECT_EQ(v["taken"], false);
    EXPECT_EQ(v["reply"], c.reply && *c.reply ? Json(c.reply) : Json(nullptr));
    if (!c.message.empty()) {
      EXPECT_EQ(v["message"], c.message);
    }
    EXPECT_TRUE(v["message"].is_string());
    EXPECT_EQ(terminal.requests().size(), asked_before + (c.on ? 1 : 0));
    EXPECT_EQ(sales_of(id), "");
    // A refusal is never closed as if the terminal had taken the money, nor seen unrecorded.
    EXPECT_EQ(refused(id, "seen"), "Bu ödemenin satışı henüz kaydedilmedi.");
    EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
              "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");

    if (std::string(c.action) == "cancel") {
      EXPECT_EQ(resolve(id, "cancel"), nullptr);
      EXPECT_EQ(ok("get_open_payment"), nullptr);
      EXPECT_EQ(rows("SELECT state, open_slot, outcome, sale, copy FROM payments WHERE id = '" + id + "'"),
                std::string("cancelled|<null>|") + c.outcome + "||<null>\n");
      EXPECT_EQ(sales_of(id), "");
    } else {
      const Json r = resolve(id, "record");
      EXPECT_EQ(r["state"], "recorded");
      EXPECT_EQ(r["taken"], c.taken);
      EXPECT_EQ(r["outcome"], c.outcome);
      EXPECT_EQ(sales_of(id), "CREDIT_CARD|60.03|8.27|<null>\n");
      EXPECT_EQ(rows("SELECT taken FROM payments WHERE id = '" + id + "'"), c.taken ? "1\n" : "0\n");
      EXPECT_EQ(resolve(id, "seen"), nullptr);
    }
    EXPECT_EQ(events().back(), nullptr);
  }
  EXPECT_EQ(terminal.requests().size(), 5u);
}

TEST_F(Desk, a_cash_payment_is_recorded_whatever_the_terminal_says) {
  struct Case {
    const char* name;
    const char* reply;
    bool on;
    const char* outcome;
    bool taken;
  } cases[] = {
      {"approved", "APPROVED", true, "approved", true},
      {"declined", "DECLINED", true, "refused", false},
      {"closed without a word", "", true, "unknown", false},
      {"switched off", nullptr, false, "failed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_on = c.on;
    restart();
    const std::size_t asked_before = terminal.requests().size();
    const std::string id = start(sale("CASH"))["id"];
    if (c.reply) {
      ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
      EXPECT_EQ(terminal.requests().back(), "SALE|60.03|CASH|TRY\n");
      terminal.answer(c.reply);
    }
    const Json v = settled();
    EXPECT_EQ(v["state"], "recorded");
    EXPECT_EQ(v["outcome"], c.outcome);
    EXPECT_EQ(v["taken"], c.taken);
    EXPECT_EQ(sales_of(id), "CASH|60.03|8.27|<null>\n");
    EXPECT_EQ(resolve(id, "seen"), nullptr);
  }
}

TEST_F(Desk, a_sale_on_account_is_recorded_at_once_without_the_terminal) {
  const Json v = start(sale("ACCOUNT", "C1"));
  EXPECT_EQ(v["state"], "recorded");
  EXPECT_EQ(v["waiting"], false);
  EXPECT_EQ(v["outcome"], "none");
  EXPECT_EQ(v["taken"], false);
  EXPECT_FALSE(state->desk.conversing());
  const std::string id = v["id"];
  EXPECT_EQ(sales_of(id), "ACCOUNT|60.03|8.27|C1\n");
  EXPECT_EQ(rows("SELECT type, amount FROM customer_ledger"), "SALE|60.03\n");
  EXPECT_EQ(ok("get_open_payment"), v);
  EXPECT_EQ(resolve(id, "seen"), nullptr);
  EXPECT_TRUE(terminal.requests().empty());

  // A sale on account that the store refuses leaves no payment behind.
  const std::string error = fails("start_payment", {{"sale", sale("ACCOUNT", "nobody")}});
  EXPECT_EQ(error, "FOREIGN KEY constraint failed");
  EXPECT_EQ(ok("get_open_payment"), nullptr);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM payments"), "1\n");
}

TEST_F(Desk, a_payment_the_terminal_holds_when_the_program_ends_is_found_asked_after_the_restart) {
  for (const char* action : {"record", "cancel"}) {
    SCOPED_TRACE(action);
    const std::size_t asked_before = terminal.requests().size();
    const std::string id = start()["id"];
    ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
    PaymentDesk before = state->desk;
    restart();

    const Json v = ok("get_open_payment");
    EXPECT_EQ(v["id"], id);
    EXPECT_EQ(v["state"], "asked");
    EXPECT_EQ(v["waiting"], false);
    EXPECT_EQ(v["waited_ms"], nullptr);
    EXPECT_EQ(v["copy"], page_copy());
    // The terminal may have charged: that is the cashier's to say, not a cancel on its own.
    EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
              "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");
    const Json after = resolve(id, action);
    if (std::string(action) == "record") {
      EXPECT_EQ(after["state"], "recorded");
      EXPECT_EQ(after["taken"], true);
      EXPECT_EQ(after["outcome"], nullptr);
      EXPECT_EQ(sales_of(id), "CREDIT_CARD|60.03|8.27|<null>\n");
      EXPECT_EQ(resolve(id, "seen"), nullptr);
    } else {
      EXPECT_EQ(after, nullptr);
      EXPECT_EQ(sales_of(id), "");
    }
    const std::string recorded = sales_of(id);

    // The old program's conversation ends after its store closed: it writes nothing.
    terminal.answer("APPROVED");
    EXPECT_TRUE(eventually([&] { return !before.conversing(); }));
    EXPECT_EQ(sales_of(id), recorded);
    EXPECT_EQ(ok("get_open_payment"), nullptr);
    restart();
    EXPECT_EQ(sales_of(id), recorded);
  }
  EXPECT_EQ(terminal.requests().size(), 2u);
}

// The approval of a payment whose sale the store refuses is kept, with the store's text, and
// outlives the program.
TEST_F(Desk, an_approval_the_store_cannot_record_is_kept_with_the_failure_until_recorded) {
  Json s = sale();
  s["items"].push_back(item("C", 1, 5, 0));  // no such product yet
  s["total_amount"] = 65.03;
  const std::string id = start(s)["id"];
  ASSERT_TRUE(terminal.wait_requests(1));
  terminal.answer("APPROVED");
  Json v = settled();
  EXPECT_EQ(v["state"], "approved");
  EXPECT_EQ(v["taken"], true);
  EXPECT_EQ(v["error"], "FOREIGN KEY constraint failed");
  EXPECT_EQ(rows("SELECT state, outcome, taken, error FROM payments"),
            "approved|approved|1|FOREIGN KEY constraint failed\n");

  restart();
  v = ok("get_open_payment");
  EXPECT_EQ(v["state"], "approved");
  EXPECT_EQ(v["waiting"], false);
  EXPECT_EQ(v["error"], "FOREIGN KEY constraint failed");
  EXPECT_EQ(refused(id, "cancel"), "Terminal ödemeyi aldı; satış kaydedilmeden ödeme kapatılamaz.");
  EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
            "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");
  EXPECT_EQ(refused(id, "record"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales"), "0\n");

  product("C", "8690003", "Simit", 3, 5);
  v = resolve(id, "record");
  EXPECT_EQ(v["state"], "recorded");
  EXPECT_EQ(v["error"], nullptr);
  EXPECT_EQ(v["message"], kApprovedText);
  EXPECT_EQ(sales_of(id), "CREDIT_CARD|65.03|8.27|<null>\n");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sale_items"), "3\n");
  EXPECT_EQ(terminal.requests().size(), 1u);
}

// Another program holds the store's write lock while the terminal answers: the conversation
// tries again until the verdict lands, and the payment waits meanwhile.
TEST_F(Desk, a_verdict_while_another_program_locks_the_store_is_written_once_the_lock_is_gone) {
  struct Case {
    const char* name;
    const char* reply;
    std::string row;  // state|outcome|reply|taken once written
    std::string sales;
  } cases[] = {
      {"approved", "APPROVED", "recorded|approved|APPROVED|1\n", "CREDIT_CARD|60.03|8.27|<null>\n"},
      {"declined", "DECLINED", "refused|refused|DECLINED|0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t asked_before = terminal.requests().size();
    const std::string id = start()["id"];
    ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
    LockedStore other(tmp.path() / "tarnik.db");
    terminal.answer(c.reply);
    // The conversation has tried at least once, and failed.
    EXPECT_TRUE(eventually([&] { return state->db->held(); }));
    EXPECT_TRUE(eventually([&] { return !state->db->held(); }));
    // For as long as the lock is held (a second here), the payment waits: a lock is no fault.
    const auto held_until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
      const Json v = ok("get_open_payment");
      EXPECT_EQ(v["state"], "asked");
      EXPECT_EQ(v["waiting"], true);
      EXPECT_EQ(v["error"], nullptr);
      for (const char* action : {"record", "cancel"})
        EXPECT_EQ(refused(id, action), "Terminal yanıtı bekleniyor.");
    } while (std::chrono::steady_clock::now() < held_until);
    EXPECT_EQ(rows("SELECT state FROM payments WHERE id = '" + id + "'"), "asked\n");

    other.release();
    const Json done = settled();
    EXPECT_EQ(rows("SELECT state, outcome, reply, taken FROM payments WHERE id = '" + id + "'"), c.row);
    EXPECT_EQ(sales_of(id), c.sales);
    EXPECT_EQ(done["error"], nullptr);
    EXPECT_EQ(resolve(id, done["state"] == "recorded" ? "seen" : "cancel"), nullptr);
    EXPECT_EQ(terminal.requests().size(), asked_before + 1);
  }
}

// A fault of the store that lasts (a full disk, a file system gone read-only): every write of a
// payment or a sale fails with the store's text until the fault is mended.
constexpr const char* kFaultText = "database or disk is full";

class FaultyDesk : public Desk {
 protected:
  void break_store() {
    for (const char* table : {"payments", "sales"})
      for (const char* op : {"INSERT", "UPDATE"})
        exec(std::string("CREATE TRIGGER fault_") + table + "_" + op + " BEFORE " + op + " ON " + table +
             " BEGIN SELECT RAISE(ABORT, '" + kFaultText + "'); END");
  }
  void mend_store() {
    for (const char* table : {"payments", "sales"})
      for (const char* op : {"INSERT", "UPDATE"}) exec(std::string("DROP TRIGGER fault_") + table + "_" + op);
  }
  // The view once the verdict is shown. The store refuses every write of it until
  // mend_store(), so a verdict shown here is shown before it is written: it never waits for
  // the write.
  Json shown_while_refused() {
    Json v;
    EXPECT_TRUE(eventually([&] {
      v = ok("get_open_payment");
      return v.is_object() && !v["waiting"].get<bool>();
    })) << v.dump();
    return v;
  }
};

// The terminal's verdict comes while the store refuses to write it: the cashier sees the
// verdict meanwhile, the terminal is never asked again, and one sale is recorded with the
// verdict once the store takes it, by the desk's own next try or by the cashier's "record".
TEST_F(FaultyDesk, a_verdict_the_store_refuses_is_shown_meanwhile_and_written_once_the_fault_is_gone) {
  struct Case {
    const char* name;
    const char* reply;
    const char* answer;  // the cashier's answer once the store is mended; nullptr: none
    std::string row;     // state|outcome|message|reply|taken at the end
    std::string sales;
  } cases[] = {
      {"approved, recorded by the desk", "APPROVED", nullptr,
       std::string("recorded|approved|") + kApprovedText + "|APPROVED|1\n",
       "CREDIT_CARD|60.03|8.27|<null>\n"},
      {"approved, recorded by the cashier", "APPROVED", "record",
       std::string("recorded|approved|") + kApprovedText + "|APPROVED|1\n",
       "CREDIT_CARD|60.03|8.27|<null>\n"},
      {"declined, cancelled by the cashier", "DECLINED", "cancel",
       "cancelled|refused|GENERIC Hatası: DECLINED|DECLINED|0\n", ""},
      {"declined, recorded by hand", "DECLINED", "record",
       "recorded|refused|GENERIC Hatası: DECLINED|DECLINED|0\n", "CREDIT_CARD|60.03|8.27|<null>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool approved = std::string(c.reply) == "APPROVED";
    const std::size_t asked_before = terminal.requests().size();
    const std::size_t events_before = events().size();
    const Json started = start();
    const std::string id = started["id"];
    ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
    break_store();
    terminal.answer(c.reply);

    Json expected = started;
    expected["state"] = approved ? "approved" : "refused";
    expected["waiting"] = false;
    expected["waited_ms"] = nullptr;
    expected["reply_bound_ms"] = nullptr;
    expected["outcome"] = approved ? "approved" : "refused";
    expected["message"] = approved ? kApprovedText : "GENERIC Hatası: DECLINED";
    expected["reply"] = c.reply;
    expected["taken"] = approved;
    expected["error"] = kFaultText;
    EXPECT_EQ(shown_while_refused(), expected);
    // The page is told (the event follows the change it tells of), and the store still holds
    // the payment as it was asked.
    EXPECT_TRUE(eventually([&] { return events().size() > events_before + 1; }));
    EXPECT_EQ(rows("SELECT state, outcome, error FROM payments WHERE id = '" + id + "'"),
              "asked|<null>|<null>\n");

    // While the fault lasts, every answer of the cashier meets the store's text; an approval is
    // never closed unrecorded.
    EXPECT_EQ(refused(id, "record"), kFaultText);
    EXPECT_EQ(refused(id, "cancel"), approved ? kPaymentTakenText : kFaultText);
    EXPECT_EQ(refused(id, "seen"), "Bu ödemenin satışı henüz kaydedilmedi.");
    EXPECT_EQ(fails("start_payment", {{"sale", sale()}}),
              "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.");
    EXPECT_EQ(ok("get_open_payment"), expected);
    EXPECT_EQ(sales_of(id), "");

    mend_store();
    if (!c.answer) {
      const Json done = view_when([](const Json& v) { return v.is_object() && v["state"] == "recorded"; });
      EXPECT_EQ(done["error"], nullptr);
      EXPECT_EQ(resolve(id, "seen"), nullptr);
    } else if (std::string(c.answer) == "cancel") {
      EXPECT_EQ(resolve(id, "cancel"), nullptr);
    } else {
      // The desk's own next try may land first; the sale is recorded once all the same.
      const Answer a = run("resolve_payment", {{"id", id}, {"action", "record"}});
      if (a.ok) {
        EXPECT_EQ(a.value()["state"], "recorded") << a.json;
      } else {
        EXPECT_TRUE(approved) << a.json;
        EXPECT_EQ(a.error(), "Bu ödemenin satışı zaten kaydedildi.");
      }
      EXPECT_EQ(resolve(id, "seen"), nullptr);
    }
    EXPECT_TRUE(eventually([&] { return !state->desk.conversing(); }));
    EXPECT_EQ(ok("get_open_payment"), nullptr);
    EXPECT_EQ(rows("SELECT state, outcome, message, reply, taken FROM payments WHERE id = '" + id + "'"),
              c.row);
    EXPECT_EQ(sales_of(id), c.sales);
    if (!c.sales.empty()) {
      // At the verdict's time.
      EXPECT_EQ(rows("SELECT s.created_at = p.verdict_at FROM sales s JOIN payments p ON p.id = s.payment_id "
                     "WHERE p.id = '" +
                     id + "'"),
                "1\n");
    }
    EXPECT_EQ(terminal.requests().size(), asked_before + 1);
  }
}

// The program ends while the store refuses the verdict: the payment is found asked, and the
// cashier is asked about it as after any end during the terminal's wait.
TEST_F(FaultyDesk, a_verdict_the_store_refused_is_not_in_the_file_after_the_program_ended) {
  const std::string id = start()["id"];
  ASSERT_TRUE(terminal.wait_requests(1));
  break_store();
  terminal.answer("APPROVED");
  EXPECT_EQ(shown_while_refused()["state"], "approved");
  PaymentDesk before = state->desk;
  before.stop();
  EXPECT_TRUE(eventually([&] { return !before.conversing(); }));
  restart();

  Json v = ok("get_open_payment");
  EXPECT_EQ(v["state"], "asked");
  EXPECT_EQ(v["waiting"], false);
  EXPECT_EQ(v["outcome"], nullptr);
  EXPECT_EQ(v["error"], nullptr);
  EXPECT_EQ(refused(id, "record"), kFaultText);
  mend_store();
  // Recorded from the terminal's slip.
  v = resolve(id, "record");
  EXPECT_EQ(v["state"], "recorded");
  EXPECT_EQ(v["taken"], true);
  EXPECT_EQ(v["outcome"], nullptr);
  EXPECT_EQ(sales_of(id), "CREDIT_CARD|60.03|8.27|<null>\n");
  EXPECT_EQ(terminal.requests().size(), 1u);
}

// Once the quit has begun, a payment would lose its verdict: none starts.
TEST_F(Desk, a_stopped_desk_starts_no_payment_and_asks_no_terminal) {
  state->desk.stop();
  for (const char* method : {"CREDIT_CARD", "CASH", "ACCOUNT"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(fails("start_payment", {{"sale", sale(method, "C1")}, {"copy", page_copy()}}),
              "Veritabanı kapatıldı; program kapanıyor.");
  }
  EXPECT_FALSE(state->desk.conversing());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM payments"), "0\n");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales"), "0\n");
  EXPECT_EQ(ok("get_open_payment"), nullptr);
  EXPECT_TRUE(terminal.requests().empty());
  EXPECT_TRUE(events().empty());
}

// stop() called on a thread of its own: whether it has returned, or sleeps waiting for a mutex
// (the kernel shows the thread inside the futex call while it waits for one).
class StopCall {
 public:
  explicit StopCall(PaymentDesk desk)
      : thread_([this, desk]() mutable {
          tid_ = ::gettid();
          desk.stop();
          returned_ = true;
        }) {}
  ~StopCall() { join(); }
  StopCall(const StopCall&) = delete;
  StopCall& operator=(const StopCall&) = delete;

  void join() {
    if (thread_.joinable()) thread_.join();
  }
  bool returned() const { return returned_; }
  bool waits() const {
    const pid_t tid = tid_;
    if (tid == 0 || returned_) return false;
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long nr = -1;
    return f >> nr && nr == SYS_futex;
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> returned_{false};
  std::thread thread_;  // last: runs once the fields above are there
};

// The program ends while the terminal holds the payment, while another program locks the store
// as the verdict comes, or while the payment itself is being written: no verdict is written, and
// the payment is found asked after the restart. A stop that comes during the payment's write
// waits for it, and the payment then goes on as one started just before the stop: its terminal
// is asked and its verdict dropped.
TEST_F(Desk, a_stopped_desk_writes_no_verdict_and_the_payment_is_found_asked) {
  enum class When { before_the_verdict, while_the_store_is_busy, while_the_payment_is_written };
  const struct Case {
    const char* name;
    When when;
  } cases[] = {
      {"stopped before the verdict came", When::before_the_verdict},
      {"stopped while the store was busy", When::while_the_store_is_busy},
      {"stopped while the payment was written", When::while_the_payment_is_written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t asked_before = terminal.requests().size();
    PaymentDesk before = state->desk;
    std::string id;
    std::optional<LockedStore> other;
    if (c.when == When::while_the_payment_is_written) {
      Answer started;
      {
        HeldWrite held(*state->db, tmp.path() / "tarnik.db");
        std::thread starting([&] {
          started = run("start_payment", {{"sale", sale()}, {"copy", page_copy()}});
        });
        EXPECT_TRUE(held.wait_writing());
        StopCall stopping(before);
        EXPECT_TRUE(eventually([&] { return stopping.returned() || stopping.waits(); }));
        EXPECT_FALSE(stopping.returned()) << "the stop did not wait for the payment's write";
        held.release();
        starting.join();
        stopping.join();
      }
      ASSERT_TRUE(started.ok) << started.json;
      id = started.value()["id"];
      EXPECT_EQ(started.value()["waiting"], true);
      ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
      terminal.answer("APPROVED");
    } else {
      id = start()["id"];
      ASSERT_TRUE(terminal.wait_requests(asked_before + 1));
      if (c.when == When::while_the_store_is_busy) {
        other.emplace(tmp.path() / "tarnik.db");
        terminal.answer("APPROVED");
        EXPECT_TRUE(eventually([&] { return state->db->held(); }));
        before.stop();
      } else {
        before.stop();
        terminal.answer("APPROVED");
      }
    }
    EXPECT_TRUE(eventually([&] { return !before.conversing(); }));
    other.reset();
    EXPECT_EQ(rows("SELECT state, outcome FROM payments WHERE id = '" + id + "'"), "asked|<null>\n");
    EXPECT_EQ(sales_of(id), "");

    restart();
    const Json v = ok("get_open_payment");
    EXPECT_EQ(v["id"], id);
    EXPECT_EQ(v["state"], "asked");
    EXPECT_EQ(v["waiting"], false);
    const Json r = resolve(id, "record");
    EXPECT_EQ(r["taken"], true);
    EXPECT_EQ(sales_of(id), "CREDIT_CARD|60.03|8.27|<null>\n");
    EXPECT_EQ(resolve(id, "seen"), nullptr);
    EXPECT_EQ(terminal.requests().size(), asked_before + 1);
  }
}

// Once the store's lock fails (the store closed at the end, or poisoned), the conversation
// drops its verdict and leaves the payment as it was in the file.
TEST_F(Desk, a_store_whose_lock_fails_takes_no_verdict_and_the_conversation_ends) {
  const std::string id = start()["id"];
  ASSERT_TRUE(terminal.wait_requests(1));
  try {
    auto g = state->db->lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  terminal.answer("APPROVED");
  EXPECT_TRUE(eventually([&] { return !state->desk.conversing(); }));
  EXPECT_EQ(fails("get_open_payment"), "poisoned lock: another task failed inside");
  restart();
  EXPECT_EQ(rows("SELECT state, outcome FROM payments WHERE id = '" + id + "'"), "asked|<null>\n");
  EXPECT_EQ(ok("get_open_payment")["waiting"], false);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales"), "0\n");
}

TEST_F(Desk, the_cashiers_answers_name_the_open_payment_and_a_known_action) {
  EXPECT_EQ(refused("01H0000000000000000000000", "record"), "Ödeme bulunamadı veya sonuçlandı.");
  const std::string id = start(sale("ACCOUNT", "C1"))["id"];
  EXPECT_EQ(refused("other", "seen"), "Ödeme bulunamadı veya sonuçlandı.");
  EXPECT_EQ(refused(id, "delete"), "Geçersiz ödeme işlemi: \"delete\" (record, cancel veya seen olmalı).");
  EXPECT_EQ(fails("resolve_payment", {{"id", id}}),
            invalid_args("action", "resolve_payment", "command resolve_payment missing required key action"));
  EXPECT_EQ(ok("get_open_payment")["state"], "recorded");
}

TEST_F(Desk, a_poisoned_store_answers_every_payment_command_with_the_poisoned_text) {
  try {
    auto g = state->db->lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(fails("get_open_payment"), "poisoned lock: another task failed inside");
  EXPECT_EQ(fails("start_payment", {{"sale", sale()}}), "poisoned lock: another task failed inside");
  EXPECT_EQ(fails("resolve_payment", {{"id", "x"}, {"action", "record"}}),
            "poisoned lock: another task failed inside");
  EXPECT_TRUE(terminal.requests().empty());
}

}  // namespace
}  // namespace tarnik::test
