// How the transports read a call's text and route calls, shared by the window and the dev host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "shell/shell.h"

namespace tarnik {
namespace {

using shell::CallFault;
using shell::Invoke;

// Checks how a call's text becomes an Invoke or a CallFault, and how CallQueue routes calls and
// answers them when it stops. The parsing tests are tables of texts, with deep(n) supplying n
// nested arrays, so deep(2) is "[[]]". The queue tests give each call a reply that records its
// outcome by name in Answered, where the test thread waits for it. The routing function runs on
// another thread than the pushes, so the tests meet it only through locks, atomics and promises.
std::string deep(int n) { return std::string(n, '[') + std::string(n, ']'); }

TEST(ParseCall, reads_a_call_the_one_way_both_hosts_read_it) {
  struct Case {
    const char* name;
    std::string text;
    std::string cmd;
    std::string args;  // as JSON text
    // True when args was a text that does not parse as JSON; args itself is then an empty object.
    // A text that does parse is kept as a string, not unpacked into an object.
    bool bytes;
  };
  const std::vector<Case> cases = {
      {"arguments as an object", R"({"cmd":"echo","args":{"a":1}})", "echo", R"({"a":1})", false},
      {"no arguments", R"({"cmd":"echo"})", "echo", "{}", false},
      {"null arguments", R"({"cmd":"echo","args":null})", "echo", "{}", false},
      {"an array as arguments", R"({"cmd":"echo","args":[1,2]})", "echo", "[1,2]", false},
      {"a text that is not JSON is raw bytes", R"({"cmd":"echo","args":"not json"})", "echo", "{}", true},
      {"an empty text is raw bytes", R"({"cmd":"echo","args":""})", "echo", "{}", true},
      {"a text that is JSON stays the text", R"({"cmd":"echo","args":"{\"a\":1}"})", "echo", R"("{\"a\":1}")",
       false},
      {"other keys are ignored", R"({"cmd":"echo","args":{},"extra":5})", "echo", "{}", false},
  };
  for (const auto& c : cases) {
    auto parsed = shell::parse_call(c.text);
    // Asserted before std::get, which throws when the variant holds the other alternative.
    ASSERT_TRUE(std::holds_alternative<Invoke>(parsed)) << c.name;
    const auto& call = std::get<Invoke>(parsed);
    EXPECT_EQ(call.cmd, c.cmd) << c.name;
    EXPECT_EQ(call.args.dump(), c.args) << c.name;
    EXPECT_EQ(call.bytes_payload, c.bytes) << c.name;
  }
}

TEST(ParseCall, refuses_what_is_no_single_call) {
  // A repeated top-level key is refused even when both values agree, so no reader has to choose
  // between them. Depth is counted inside a text argument too, and it is reported ahead of bad
  // syntax: 300 brackets that never close give too_deep, not malformed.
  const std::vector<std::tuple<const char*, std::string, CallFault>> cases = {
      {"not JSON", "not json", CallFault::malformed},
      {"empty", "", CallFault::malformed},
      {"an array", "[1,2]", CallFault::malformed},
      {"no name", R"({"args":{}})", CallFault::malformed},
      {"a name that is no text", R"({"cmd":5})", CallFault::malformed},
      {"two names", R"({"cmd":"get_db_status","cmd":"reset_database"})", CallFault::malformed},
      {"two names, the same", R"({"cmd":"echo","args":{},"cmd":"echo"})", CallFault::malformed},
      {"two argument sets", R"({"cmd":"echo","args":{"a":1},"args":{"a":2}})", CallFault::malformed},
      {"nested too deep", R"({"cmd":"echo","args":)" + deep(200) + "}", CallFault::too_deep},
      {"nested too deep in a text", R"({"cmd":"echo","args":")" + deep(200) + "\"}", CallFault::too_deep},
      {"an unclosed run of brackets", R"({"cmd":"echo","args":)" + std::string(300, '['),
       CallFault::too_deep},
  };
  for (const auto& [name, text, fault] : cases) {
    auto parsed = shell::parse_call(text);
    ASSERT_TRUE(std::holds_alternative<CallFault>(parsed)) << name;
    EXPECT_EQ(std::get<CallFault>(parsed), fault) << name;
  }
}

// Only the top level is checked for repeated names, since arguments may use any key, "cmd"
// included.
TEST(ParseCall, keys_named_cmd_below_the_top_do_not_count_twice) {
  auto parsed = shell::parse_call(R"({"cmd":"echo","args":{"cmd":"x","args":{"cmd":"y"}}})");
  ASSERT_TRUE(std::holds_alternative<Invoke>(parsed));
  EXPECT_EQ(std::get<Invoke>(parsed).cmd, "echo");
}

TEST(ParseCall, an_emitted_payload_keeps_its_key_order) {
  auto parsed =
      shell::parse_call(R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"z":1,"a":2}}})");
  ASSERT_TRUE(std::holds_alternative<Invoke>(parsed));
  const auto& call = std::get<Invoke>(parsed);
  // The payload has z before a, an order that a container sorting its keys would turn round.
  ASSERT_TRUE(call.payload_in_order);
  EXPECT_EQ(call.payload_in_order->dump(), R"({"z":1,"a":2})");
}

// Calls whose answers the test can wait for, by name.
struct Answered {
  // Guards answers, because replies arrive from whichever thread routes, stops or pushes.
  std::mutex mu;
  std::condition_variable cv;
  // Call name to success flag and reply text. emplace keeps the first answer, so a second one
  // under the same name would not show.
  std::map<std::string, std::pair<bool, std::string>> answers;
  // The callback holds a pointer to this object, so it must outlive every reply; both tests
  // declare it before the queue for that reason.
  shell::Reply reply(const std::string& name) {
    return shell::Reply([this, name](bool ok, std::string text) {
      std::lock_guard l(mu);
      answers.emplace(name, std::make_pair(ok, std::move(text)));
      cv.notify_all();
    });
  }
  // Counts distinct names, not replies; false means the 30 seconds ran out.
  bool wait_for(std::size_t n) {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return answers.size() >= n; });
  }
  // Looks without waiting, which the probe loop needs to tell an immediate answer from a later
  // one.
  bool has(const std::string& name) {
    std::lock_guard l(mu);
    return answers.count(name) > 0;
  }
};

bool eventually_answered(Answered& answered, const std::string& name) {
  std::unique_lock l(answered.mu);
  return answered.cv.wait_for(l, std::chrono::seconds(30), [&] { return answered.answers.count(name) > 0; });
}

// The command doubles as the key of its answer, so names must be unique within a test.
Invoke named(const std::string& cmd, Answered& answered) {
  Invoke call;
  call.cmd = cmd;
  call.reply = answered.reply(cmd);
  return call;
}

TEST(CallQueue, routes_in_arrival_order_one_at_a_time) {
  // Needs no lock: each call is added before its reply is resolved, and the test reads the list
  // only after waiting for all 50 answers.
  std::vector<std::string> routed;
  std::atomic<int> inside{0}, most{0};
  Answered answered;
  {
    shell::CallQueue queue([&](Invoke&& call) {
      // Two overlapping calls would make this 2, which most then keeps for the check at the end.
      int now = ++inside;
      most = std::max(most.load(), now);
      routed.push_back(call.cmd);
      --inside;
      call.reply.resolve(nullptr);
    });
    for (int i = 0; i < 50; ++i) queue.push(named("c" + std::to_string(i), answered));
    ASSERT_TRUE(answered.wait_for(50));
  }
  ASSERT_EQ(routed.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(routed[static_cast<std::size_t>(i)], "c" + std::to_string(i));
  EXPECT_EQ(most.load(), 1);
}

// The quit lets the call being routed give its own answer; the calls it will not route, queued
// or pushed later, are told the program is ending (never that they failed).
TEST(CallQueue, a_stop_finishes_the_routed_call_and_answers_every_other_one_that_the_program_ends) {
  Answered answered;
  // entered reports that the slow call is being routed; release holds it there until the test has
  // seen the other calls answered.
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  shell::CallQueue queue([&](Invoke&& call) {
    if (call.cmd == "slow") {
      entered.set_value();
      released.wait();
    }
    call.reply.resolve(nullptr);
  });
  queue.push(named("slow", answered));
  // Without this wait the stop could come while "slow" is still queued, and it would be answered
  // as one of the calls not routed.
  entered.get_future().wait();
  queue.push(named("queued", answered));  // waits behind the slow one
  // Runs on its own thread because a stop that waits for the routed call could not return before
  // release is set further down.
  std::thread stopper([&] { queue.stop(); });
  // The queued call is answered before the routed one ends.
  ASSERT_TRUE(eventually_answered(answered, "queued"));
  // A call pushed once the stop has begun is answered at once: that shows the stop is under way.
  int probes = 0;
  // Each round pushes a fresh name and ends once a probe already has its answer when push returns,
  // or at the deadline.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
    const std::string probe = "probe" + std::to_string(probes++);
    queue.push(named(probe, answered));
    if (answered.has(probe) || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::yield();
  }
  release.set_value();
  stopper.join();
  queue.push(named("after", answered));
  // The 3 are slow, queued and after; with a single probe the test waits for 4 answers.
  ASSERT_TRUE(answered.wait_for(static_cast<std::size_t>(probes) + 3));
  const auto ending = std::make_pair(false, dump_json(OJson(shell::kProgramEndingText)));
  // operator[] adds an empty entry for a missing name, which then fails the comparison.
  std::lock_guard l(answered.mu);
  EXPECT_EQ(answered.answers["slow"], std::make_pair(true, std::string("null")));
  EXPECT_EQ(answered.answers["queued"], ending);
  EXPECT_EQ(answered.answers["after"], ending);
  // The counter was raised after naming the probe, so the one that ended the loop is probes - 1.
  EXPECT_EQ(answered.answers["probe" + std::to_string(probes - 1)], ending);
}

}  // namespace
}  // namespace tarnik
