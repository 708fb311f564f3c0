#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/outcome.hpp"
#include "core/ui_executor.hpp"
#include "core/window.hpp"

namespace kestrafin {

// The one answer of one call. The value is serialised on the sending thread (a value that
// is not valid JSON text, such as invalid UTF-8, becomes a failure with the writer's
// message), then delivered on the UI thread to the window, if it still exists. The first
// send wins; later sends are dropped with a line on standard error. A channel dropped
// without a reply sends a failure, so no call is ever left pending.
class ReplyChannel {
 public:
  ReplyChannel(std::weak_ptr<Window> window, CallbackIds ids, std::shared_ptr<UiExecutor> ui, std::string command);
  ReplyChannel(ReplyChannel&& other) noexcept;
  ReplyChannel& operator=(ReplyChannel&&) = delete;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  void send(const Outcome& outcome);
  void send(Outcome&& outcome);  // hands pre-written JSON text over without a copy
  void resolve(const Json& value) { send(Outcome::success(value)); }
  void reject(const std::string& text) { send(Outcome::failure(text)); }

  bool sent() const { return sent_; }
  const std::string& command() const { return command_; }

  // Turns an outcome into what travels to the page.
  static Reply serialise(const Outcome& outcome);

 private:
  bool claim();  // whether this send is the first, marking it sent
  void deliver(Reply reply);
  void deliver_written(TextWriter writer);

  std::weak_ptr<Window> window_;
  CallbackIds ids_;
  std::shared_ptr<UiExecutor> ui_;
  std::string command_;
  bool sent_ = false;
  bool moved_from_ = false;
};

}  // namespace kestrafin
