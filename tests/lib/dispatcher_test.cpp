// The dispatcher and the shell's routing: names, argument decoding texts, answers, and the
// guarantee that every accepted call is answered exactly once.
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app_context/services.h"
#include "lib/app.h"
#include "lib/commands.h"
#include "support/support.h"
#include "util/panic.h"

namespace tarnik {
namespace {

using test::Answer;
using namespace std::chrono_literals;

// Smallest record the record and list accessors can decode. from_json tells an array from the rest
// and treats the rest as an object, so the rejection of a plain string expected further down
// ("expected struct Probe") does not come from here.
struct Probe {
  static constexpr const char* kRecordName = "Probe";
  std::string name;
  static Result<Probe> from_json(const Json& j) {
    // The positional form: ["b"] gives name "b", and elements after the first are not looked at.
    // The emptiness test stands first because j[0] may not be read on an empty array.
    if (j.is_array()) {
      if (j.empty() || !j[0].is_string())
        return err("invalid length 0, expected struct Probe with 1 element");
      return Probe{j[0].get<std::string>()};
    }
    auto it = j.find("name");
    if (it == j.end()) return err("missing field `name`");
    return Probe{it->get<std::string>()};
  }
};

// Calls one command definition directly and waits for its answer.
Answer run(const CommandSpec& def, Json args, bool bytes = false, shell::AppHandle app = shell::AppHandle()) {
  // A std::promise cannot be copied, so the callback shares ownership of it. That also keeps it
  // alive for an answer that comes from another thread.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto fut = promise->get_future();
  shell::Invoke inv;
  inv.cmd = def.name;
  inv.args = std::move(args);
  inv.bytes_payload = bytes;
  inv.app = app;
  // The callback marks the Answer as answered with the trailing true. A promise takes one value,
  // so a second call of this callback would throw std::future_error instead of replacing the first
  // answer.
  inv.reply = shell::Reply([promise](bool ok, std::string json) {
    promise->set_value({ok, std::move(json), true});
  });
  // The Reply moves along with the call, so nothing in this function keeps it alive. A body that
  // fails to answer therefore still triggers the rejection sent by a dropped Reply.
  run_command(def, std::move(inv));
  EXPECT_EQ(fut.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return fut.get();
}

// Wraps a cause in the text shared by argument rejections, so the tests spell out only the cause.
// For example invalid("sale", "probe", "missing field `name`") gives: invalid args `sale` for
// command `probe`: missing field `name`.
std::string invalid(const std::string& key, const std::string& cmd, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + cause;
}

TEST(Dispatcher, names_are_matched_whole_and_case_sensitively) {
  auto core = test::make_core();
  // Near misses of a real name by case, by a space at either end and by being a mere prefix, then
  // 4 and 26 letters, which lie just outside the 5 to 25 the command table keeps to, the empty
  // name, and "plugin" without its colon.
  for (const std::string name : {"GET_DB_STATUS", "get_db_status ", " get_db_status", "get_db", "abcd",
                                 "abcdefghijklmnopqrstuvwxyz", "", "plugin"}) {
    // No state is managed in this core, so the "not found" answer also shows that an unknown name
    // is settled before the state is asked for.
    Answer a = test::call(*core, name);
    ASSERT_TRUE(a.answered) << name;
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.error(), "Command " + name + " not found");
  }
}

TEST(Dispatcher, a_command_before_the_state_is_managed_names_the_missing_state) {
  auto core = test::make_core();
  Answer a = test::call(*core, "get_db_status");
  EXPECT_EQ(a.error(),
            "state not managed for field `state` on command `get_db_status`. You must call `.manage()` "
            "before using this command");
}

TEST(Dispatcher, get_db_status_answers_while_the_lock_is_usable_and_fails_once_poisoned) {
  // Declared first so that it is destroyed last, after the core and the state have let go of the
  // database inside it.
  test::TempDir dir;
  auto core = test::make_core();
  auto opened = db::Database::init_database(dir.path(), app_context::service_config().initial_admin_password);
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto state = std::make_shared<CoreState>();
  // The test keeps its own reference to the state, so the lock it poisons below is the very one
  // the command takes.
  state->db = std::make_shared<DbMutex>(std::move(opened).value());
  core->handle().manage(state);

  // An argument the command does not read is ignored, not rejected.
  Answer a = test::call(*core, "get_db_status", {{"unrelated", 1}});
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.value(), "Database is connected and ready.");

  // A holder that unwinds poisons the lock for good.
  try {
    // The guard has to be alive when the exception passes, since its destruction during unwinding
    // is what marks the lock as poisoned. The catch outside the scope then lets the test go on.
    auto g = state->db->lock();
    ASSERT_TRUE(g.ok());
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  // Asked twice to show that answering with the poisoned text does not clear the poison.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(test::call(*core, "get_db_status").error(), kPoisonedLockText);
}

struct KindCase {
  const char* label;
  Json args;
  std::string expected;  // answer JSON text on success, else the rejection text
  bool ok;
};

// The false makes the command synchronous. The accessor gives back the plain value and not a
// Result, so a decoding failure has to leave the body from inside the accessor, before OJson is
// built.
CommandSpec text_probe() {
  return {"probe", false, [](Args& a) -> Result<OJson> { return OJson(a.text("id")); }};
}

TEST(Dispatcher, argument_kinds_accept_their_json_type_and_name_what_they_found) {
  const CommandSpec text = text_probe();
  const CommandSpec num{"probe", false, [](Args& a) -> Result<OJson> { return OJson(a.number("newStock")); }};
  const CommandSpec boolean{"probe", false,
                            [](Args& a) -> Result<OJson> { return OJson(a.boolean("isFavorite")); }};
  // The marker keeps an absent value apart from an empty one: a missing key and a null both give
  // "<absent>", while "" comes back as "".
  const CommandSpec opt{"probe", false, [](Args& a) -> Result<OJson> {
                          auto v = a.opt_text("startDate");
                          return v ? OJson(*v) : OJson("<absent>");
                        }};
  const CommandSpec rec{"probe", false,
                        [](Args& a) -> Result<OJson> { return OJson(a.record<Probe>("sale").name); }};
  const CommandSpec list{"probe", false,
                         [](Args& a) -> Result<OJson> { return OJson(a.list<Probe>("items").size()); }};
  // The raw accessor takes null as a value, yet the key itself must still be there, unlike with
  // opt_text.
  const CommandSpec any{"probe", false, [](Args& a) -> Result<OJson> { return OJson(a.value("settings")); }};

  struct Row {
    // Points at the definitions above, which live until the end of the test and so outlast the
    // rows.
    const CommandSpec* def;
    Json args;
    bool ok;
    std::string expected;
  };
  const std::string p = "probe";
  const std::vector<Row> rows = {
      {&text, Json::object(), false, invalid("id", p, "command probe missing required key id")},
      {&text, Json::array({"x"}), false, invalid("id", p, "command probe missing required key id")},
      {&text, {{"id", nullptr}}, false, invalid("id", p, "invalid type: null, expected a string")},
      {&text, {{"id", 5}}, false, invalid("id", p, "invalid type: integer `5`, expected a string")},
      {&text, {{"id", -3}}, false, invalid("id", p, "invalid type: integer `-3`, expected a string")},
      {&text,
       {{"id", 2.5}},
       false,
       invalid("id", p, "invalid type: floating point `2.5`, expected a string")},
      {&text, {{"id", true}}, false, invalid("id", p, "invalid type: boolean `true`, expected a string")},
      {&text, {{"id", Json::array()}}, false, invalid("id", p, "invalid type: sequence, expected a string")},
      {&text, {{"id", Json::object()}}, false, invalid("id", p, "invalid type: map, expected a string")},
      {&text, {{"id", "Çay \"demli\""}}, true, "\"Çay \\\"demli\\\"\""},
      {&num, {{"newStock", 12}}, true, "12.0"},
      {&num, {{"newStock", -2.25}}, true, "-2.25"},
      {&num,
       {{"newStock", "12"}},
       false,
       invalid("newStock", p, "invalid type: string \"12\", expected f64")},
      {&boolean,
       {{"isFavorite", 1}},
       false,
       invalid("isFavorite", p, "invalid type: integer `1`, expected a boolean")},
      {&boolean, {{"isFavorite", false}}, true, "false"},
      {&opt, Json::object(), true, "\"<absent>\""},
      {&opt, {{"startDate", nullptr}}, true, "\"<absent>\""},
      {&opt, {{"startDate", ""}}, true, "\"\""},
      {&opt,
       {{"startDate", 5}},
       false,
       invalid("startDate", p, "invalid type: integer `5`, expected a string")},
      {&rec, {{"sale", "x"}}, false, invalid("sale", p, "invalid type: string \"x\", expected struct Probe")},
      {&rec, {{"sale", Json::object()}}, false, invalid("sale", p, "missing field `name`")},
      {&rec, {{"sale", {{"name", "a"}}}}, true, "\"a\""},
      {&rec, {{"sale", Json::array({"b"})}}, true, "\"b\""},
      {&list,
       {{"items", Json::object()}},
       false,
       invalid("items", p, "invalid type: map, expected a sequence")},
      {&list, {{"items", Json::array({{{"name", "a"}}, Json::array({"b"})})}}, true, "2"},
      {&any, {{"settings", nullptr}}, true, "null"},
      {&any, Json::object(), false, invalid("settings", p, "command probe missing required key settings")},
  };
  // Successes are compared as raw JSON text and failures as the decoded message. This is why
  // accepted texts carry their quotes in the table, and why the number 12 is expected as 12.0: it
  // has passed through a double.
  for (const auto& r : rows) {
    Answer a = run(*r.def, r.args);
    ASSERT_TRUE(a.answered) << r.args.dump();
    EXPECT_EQ(a.ok, r.ok) << r.args.dump() << " -> " << a.json;
    EXPECT_EQ(r.ok ? a.json : a.error(), r.expected) << r.args.dump();
  }
}

TEST(Dispatcher, arguments_are_read_in_order_and_the_first_failure_stops_the_body) {
  std::atomic<int> ran{0};
  const CommandSpec def{"toggle_favorite", false, [&](Args& a) -> Result<OJson> {
                          a.text("id");
                          a.boolean("isFavorite");
                          ++ran;
                          return OJson(nullptr);
                        }};
  // The second argument is present and valid, so the answer can only come from the first read. The
  // counter stays at 0 because the failure leaves the body before the increment.
  Answer a = run(def, {{"isFavorite", true}});
  EXPECT_EQ(a.error(), invalid("id", "toggle_favorite", "command toggle_favorite missing required key id"));
  EXPECT_EQ(ran, 0);
}

TEST(Dispatcher, a_bytes_payload_is_refused_for_every_key) {
  // The arguments are an empty object as well, which alone would give the "missing required key"
  // text. The bytes text has to win over it.
  Answer a = run(text_probe(), Json::object(), /*bytes=*/true);
  EXPECT_EQ(a.error(),
            invalid("id", "probe",
                    "command probe expected a value for key id but the IPC call used a bytes payload"));
}

TEST(Dispatcher, a_body_error_text_passes_unchanged_as_a_json_string) {
  const CommandSpec def{"probe", false,
                        [](Args&) -> Result<OJson> { return err("FOREIGN KEY constraint failed"); }};
  Answer a = run(def, Json::object());
  EXPECT_FALSE(a.ok);
  // The raw JSON is compared here, to show that the text is only quoted and gets no "invalid args"
  // wrapping as decoding failures do.
  EXPECT_EQ(a.json, "\"FOREIGN KEY constraint failed\"");
}

TEST(Dispatcher, asynchronous_commands_decode_in_their_task_with_the_same_texts) {
  // Atomic because the body writes it on another thread while the test reads it on its own.
  std::atomic<std::thread::id> body_thread{};
  const CommandSpec def{"delete_category", true, [&](Args& a) -> Result<OJson> {
                          body_thread = std::this_thread::get_id();
                          return OJson(a.text("id"));
                        }};
  Answer missing = run(def, Json::object());
  EXPECT_EQ(missing.error(),
            invalid("id", "delete_category", "command delete_category missing required key id"));
  Answer ok = run(def, {{"id", "c1"}});
  EXPECT_EQ(ok.json, "\"c1\"");
  EXPECT_NE(body_thread.load(), std::this_thread::get_id());
}

// A task that throws used to leave the page's promise pending forever.
TEST(Dispatcher, a_body_that_throws_still_answers_sync_and_async) {
  // An empty hook replaces the default handling of the deliberate panics; passing nullptr after
  // the loop removes it again, so later tests are not affected.
  set_panic_hook([](const PanicInfo&) {});
  for (bool async : {false, true}) {
    const CommandSpec def{"probe", async, [](Args&) -> Result<OJson> { panic("boom"); }};
    Answer a = run(def, Json::object());
    ASSERT_TRUE(a.answered);
    // The exception passes the body without an answer, so the text is the one a Reply sends when
    // it is destroyed unanswered.
    EXPECT_EQ(a.error(), shell::kDroppedCallText);
  }
  set_panic_hook(nullptr);
}

// Answers of calls sent without waiting, by name.
struct Answers {
  // Guards the map, since callbacks may write it from worker threads while the test reads it.
  std::mutex mu;
  std::map<std::string, Answer> got;
  // Only builds the call; the caller hands it to run_command. The name serves both as the key of
  // the answer and as the id argument, so what ran and what was answered can be matched. The
  // callback holds this object by pointer, which must therefore outlive the calls.
  shell::Invoke call(const std::string& name, const shell::AppHandle& app) {
    shell::Invoke inv;
    inv.cmd = "probe";
    inv.args = {{"id", name}};
    inv.app = app;
    inv.reply = shell::Reply([this, name](bool ok, std::string json) {
      std::lock_guard l(mu);
      got[name] = Answer{ok, std::move(json), true};
    });
    return inv;
  }
  // An empty result means not answered so far. The answer is copied out, so the lock is not held
  // while the caller looks at it.
  std::optional<Answer> of(const std::string& name) {
    std::lock_guard l(mu);
    auto it = got.find(name);
    if (it == got.end()) return std::nullopt;
    return it->second;
  }
};

// The shut-down refuses what has not begun and lets what is at work answer for itself: calls
// waiting in the run-time behind busy workers are answered the closed text at once (not when the
// run-time is dropped), later ones as they come, and none of them runs.
TEST(Dispatcher, calls_not_begun_when_the_shut_down_begins_answer_the_closed_text) {
  auto core = test::make_core();
  auto state = std::make_shared<CoreState>();
  core->handle().manage(state);
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  // Atomic because the test polls it without taking the mutex; the set of ids and the release flag
  // are read and written under the mutex.
  std::atomic<int> began{0};
  std::set<std::string> ran;
  const CommandSpec async_probe{"probe", true, [&](Args& a) -> Result<OJson> {
                                  std::unique_lock l(mu);
                                  ran.insert(a.text("id"));
                                  ++began;
                                  // Waiting gives the mutex back, so the other workers can enter
                                  // the body and be held here at the same time.
                                  cv.wait(l, [&] { return released; });
                                  return OJson("own answer");
                                }};
  const CommandSpec sync_probe{"probe", false, [&](Args& a) -> Result<OJson> {
                                 std::lock_guard l(mu);
                                 ran.insert(a.text("id"));
                                 return OJson("own answer");
                               }};
  Answers answers;
  // Every worker of the run-time's pool at work, then two calls waiting for one.
  const int workers = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
  for (int i = 0; i < workers; ++i)
    run_command(async_probe, answers.call("at work " + std::to_string(i), core->handle()));
  // The next two calls may be sent only once the whole pool is held, or a free worker would run
  // them. The count follows the pool's size: with 16 hardware threads 16 calls are needed, and
  // with 2, or an unknown number reported as 0, it is 4.
  ASSERT_TRUE(test::eventually([&] { return began.load() == workers; }));
  run_command(async_probe, answers.call("queued 1", core->handle()));
  run_command(async_probe, answers.call("queued 2", core->handle()));

  // Runs on its own thread because it waits for the held calls, and those are released further
  // down by this one. Called here directly, it would sit out its 60 seconds.
  std::thread quit([&] { EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 60s)); });
  // These answers are also the sign that the shut-down has begun, so the two calls sent next
  // surely come after it.
  ASSERT_TRUE(test::eventually([&] { return answers.of("queued 1") && answers.of("queued 2"); }));
  run_command(async_probe, answers.call("after, async", core->handle()));
  run_command(sync_probe, answers.call("after, sync", core->handle()));
  for (const char* name : {"queued 1", "queued 2", "after, async", "after, sync"}) {
    auto a = answers.of(name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->error(), kStoreClosedText) << name;
  }
  EXPECT_FALSE(answers.of("at work 0")) << "a call at work is not answered early";
  {
    // The flag changes under the mutex so that a worker between testing it and falling asleep
    // cannot miss the notification.
    std::lock_guard l(mu);
    released = true;
  }
  cv.notify_all();
  quit.join();
  // Read without polling: once the shut-down has returned true, the calls that were at work must
  // already have their answers.
  for (int i = 0; i < workers; ++i) {
    auto a = answers.of("at work " + std::to_string(i));
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->json, "\"own answer\"") << i;
  }
  std::lock_guard l(mu);
  EXPECT_EQ(ran.size(), static_cast<std::size_t>(workers));
  EXPECT_EQ(
      ran.count("queued 1") + ran.count("queued 2") + ran.count("after, async") + ran.count("after, sync"),
      0u);
}

TEST(Reply, answers_once_and_a_dropped_reply_rejects) {
  std::vector<std::pair<bool, std::string>> got;
  {
    shell::Reply r([&](bool ok, std::string j) { got.emplace_back(ok, j); });
    r.resolve(OJson(1));
    r.reject("late");
  }
  {
    shell::Reply r([&](bool ok, std::string j) { got.emplace_back(ok, j); });
  }
  // One entry from each block: the late reject adds nothing, nor does destroying a Reply that has
  // already answered.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(true, std::string("1")));
  EXPECT_EQ(got[1].first, false);
  EXPECT_EQ(got[1].second, dump_json(OJson(shell::kDroppedCallText)));
}

// Stands in for the window side: it keeps delivered events in order for inspection and ignores the
// other requests, answering window queries with no value.
class RecordingHost : public shell::Host {
 public:
  std::vector<std::pair<std::string, std::string>> events;
  void deliver_event(const std::string& e, const std::string& p) override { events.emplace_back(e, p); }
  void exit(int) override {}
  void restart() override {}
  void focus_main_window() override {}
  std::optional<OJson> window_query(std::string_view, const Json&) override { return std::nullopt; }
};

TEST(ShellRouting, event_listeners_get_fresh_ids_and_emits_carry_payloads_as_data) {
  auto core = test::make_core();
  RecordingHost host;
  core->set_host(&host);
  Answer l1 = test::call(*core, "plugin:event|listen",
                         {{"event", "scale-weight"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  Answer l2 = test::call(*core, "plugin:event|listen", {{"event", "scale-weight"}, {"handler", 8}});
  EXPECT_EQ(l1.json, "1");
  EXPECT_EQ(l2.json, "2");
  ASSERT_EQ(core->listeners_of("scale-weight").size(), 2u);

  // An unknown id is accepted and removes nothing. Then id 1 goes, which leaves the listener with
  // handler 8.
  EXPECT_TRUE(test::call(*core, "plugin:event|unlisten", {{"event", "scale-weight"}, {"eventId", 99}}).ok);
  EXPECT_TRUE(test::call(*core, "plugin:event|unlisten", {{"event", "scale-weight"}, {"eventId", 1}}).ok);
  ASSERT_EQ(core->listeners_of("scale-weight").size(), 1u);
  EXPECT_EQ(core->listeners_of("scale-weight")[0].handler, 8u);

  // The payload is text that would end a string literal and run as script if pasted into one.
  // Parsing the delivered payload must give back the same string. Nobody listens to this event,
  // yet the host is still told.
  core->handle().emit("oauth://callback", OJson("\"); alert(1); (\""));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "oauth://callback");
  EXPECT_EQ(Json::parse(host.events[0].second), "\"); alert(1); (\"");

  core->clear_listeners();
  EXPECT_TRUE(core->listeners_of("scale-weight").empty());
  EXPECT_EQ(test::call(*core, "plugin:event|listen", {{"event", "x"}, {"handler", 1}}).json, "1");
}

TEST(ShellRouting, a_page_load_restarts_listener_ids_and_drops_the_extensions_resources) {
  int dropped = 0;
  shell::Plugin res;
  res.name = "res";
  res.on_page_load = [&] { ++dropped; };
  // Built by hand instead of through make_core, so that the test's own extension is the one in the
  // list.
  auto core = std::make_shared<shell::AppCore>(shell::Context{}, std::vector<shell::Plugin>{res}, nullptr);
  test::call(*core, "plugin:event|listen", {{"event", "a"}, {"handler", 1}});
  test::call(*core, "plugin:event|listen", {{"event", "b"}, {"handler", 2}});
  core->page_loaded();
  EXPECT_EQ(dropped, 1);
  EXPECT_TRUE(core->listeners_of("a").empty());
  // The numbering starts over with the page: this is the third listen on this core, and it gets 1
  // again.
  EXPECT_EQ(test::call(*core, "plugin:event|listen", {{"event", "b"}, {"handler", 3}}).json, "1");
}

TEST(ShellRouting, an_emitted_payload_keeps_the_key_order_of_the_message) {
  auto core = test::make_core();
  RecordingHost host;
  core->set_host(&host);
  // Key orders that sorting would change: sorted, the outer keys would read a, stable, weight and
  // the inner ones b, z. The parsed arguments alone need not keep the order, so the raw message
  // text is handed over as well.
  const std::string text =
      R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"weight":1.5,"stable":true,"a":{"z":1,"b":2}}}})";
  auto answered = std::make_shared<bool>(false);
  shell::Invoke call;
  call.cmd = "plugin:event|emit";
  call.args = Json::parse(text)["args"];
  shell::keep_payload_order(call, text);
  call.app = core->handle();
  call.reply = shell::Reply([answered](bool ok, std::string) { *answered = ok; });
  core->route(std::move(call));
  // Checked right after routing with no wait, so the emit must have been answered before route
  // returns.
  EXPECT_TRUE(*answered);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].second, R"({"weight":1.5,"stable":true,"a":{"z":1,"b":2}})");

  // Another command's arguments are not read twice.
  shell::Invoke other;
  other.cmd = "get_db_status";
  shell::keep_payload_order(other, text);
  EXPECT_FALSE(other.payload_in_order);
}

TEST(ShellRouting, plugin_names_without_a_handler_are_not_found) {
  auto core = test::make_core();
  // In turn: no command part after the plugin's name, a command without a handler, an unlikely
  // plugin name, and an unknown command of the event plugin, whose listen and emit do work.
  for (const std::string name :
       {"plugin:window", "plugin:log|log", "plugin:nope|x", "plugin:event|nothing"}) {
    EXPECT_EQ(test::call(*core, name).error(), "Command " + name + " not found");
  }
}

TEST(CommandTable, every_name_is_unique_and_within_the_matched_lengths) {
  std::set<std::string> seen;
  // A duplicate shows up as a failed insert into the set. The length bounds matter together with
  // the name test at the top, where 4 and 26 letters are refused: a command outside them might
  // never be matched.
  for (const auto& c : command_table()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), 5u) << c.name;
    EXPECT_LE(c.name.size(), 25u) << c.name;
  }
}

}  // namespace
}  // namespace tarnik
