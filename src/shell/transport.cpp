// What both transports share: reading a call's text and routing calls in arrival order.
#include "platform/platform.h"
#include "shell/shell.h"
#include "util/panic.h"

namespace tarnik::shell {

std::variant<Invoke, CallFault> parse_call(std::string_view text) {
  if (json_nesting_exceeds(text)) return CallFault::too_deep;
  // A repeated "cmd" or "args" would be read as its last copy, which is not necessarily what a
  // reader of the first one checked: such a text is no call.
  int cmd_keys = 0, args_keys = 0;
  Json msg = Json::parse(
      text,
      [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key && parsed.is_string()) {
          const auto& key = parsed.get_ref<const std::string&>();
          if (key == "cmd") ++cmd_keys;
          if (key == "args") ++args_keys;
        }
        return true;
      },
      /*allow_exceptions=*/false);
  if (cmd_keys > 1 || args_keys > 1) return CallFault::malformed;
  if (msg.is_discarded() || !msg.is_object()) return CallFault::malformed;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return CallFault::malformed;

  Invoke call;
  call.cmd = std::move(cmd->get_ref<std::string&>());
  if (auto it = msg.find("args"); it != msg.end() && !it->is_null()) {
    if (it->is_string()) {
      // A text that is JSON itself stays the text; one that is not is a raw payload.
      const auto& inner = it->get_ref<const std::string&>();
      if (json_nesting_exceeds(inner)) return CallFault::too_deep;
      if (Json::accept(inner)) {
        call.args = std::move(*it);
      } else {
        call.bytes_payload = true;
      }
    } else {
      call.args = std::move(*it);
    }
  }
  keep_payload_order(call, text);
  return call;
}

CallQueue::CallQueue(Route route) : route_(std::move(route)), thread_([this] { loop(); }) {}

CallQueue::~CallQueue() { stop(); }

void CallQueue::push(Invoke&& call) {
  std::unique_lock l(mu_);
  if (stopped_) {
    l.unlock();
    call.reply.reject(kProgramEndingText);
    return;
  }
  queue_.push_back(std::move(call));
  l.unlock();
  cv_.notify_one();
}

void CallQueue::stop() {
  std::deque<Invoke> left;
  {
    std::lock_guard l(mu_);
    if (stopped_) return;
    stopped_ = true;
    left.swap(queue_);
  }
  cv_.notify_all();
  // Answered before the call being routed is waited for, which may take as long as it holds
  // the store.
  for (auto& call : left) call.reply.reject(kProgramEndingText);
  if (!thread_.joinable()) return;
  std::unique_lock l(mu_);
  thread_cv_.wait(l, [&] { return ended_ || boxed_; });
  const bool left_boxed = !ended_;
  l.unlock();
  if (left_boxed) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CallQueue::loop() {
  const platform::BoxWaitNotice notice([this](bool waiting) {
    {
      std::lock_guard l(mu_);
      boxed_ = waiting;
    }
    thread_cv_.notify_all();
  });
  for (;;) {
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return stopped_ || !queue_.empty(); });
    if (stopped_) {
      ended_ = true;
      l.unlock();
      thread_cv_.notify_all();
      return;
    }
    Invoke call = std::move(queue_.front());
    queue_.pop_front();
    l.unlock();
    try {
      route_(std::move(call));
    } catch (const std::exception& e) {
      report_panic(&e);  // the call's reply answers the page when it goes away
    } catch (...) {
      report_panic(nullptr);
    }
  }
}

}  // namespace tarnik::shell
