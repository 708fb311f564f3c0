/*
 * Carries a command's outcome back to its window, at most once per channel. Each send claims the
 * channel, then queues the delivery on the UI executor, where the window is looked up again. A
 * channel destroyed without having sent reports a failure itself, so the caller is not left
 * waiting.
 */
#include "core/reply.hpp"

#include <cstdio>

#include "core/faults.hpp"

namespace kestrafin {

ReplyChannel::ReplyChannel(std::weak_ptr<Window> window, CallbackIds ids, std::shared_ptr<UiExecutor> ui,
                           std::string command)
    : window_(std::move(window)), ids_(ids), ui_(std::move(ui)), command_(std::move(command)) {}

ReplyChannel::ReplyChannel(ReplyChannel&& other) noexcept
    : window_(std::move(other.window_)),
      ids_(other.ids_),
      ui_(std::move(other.ui_)),
      command_(std::move(other.command_)),
      sent_(other.sent_) {
  // Silences the destructor of the emptied channel; the duty to reply has passed to the new one.
  other.moved_from_ = true;
}

ReplyChannel::~ReplyChannel() {
  if (!moved_from_ && !sent_) {
    send(Outcome::failure("command " + command_ + " ended without a reply"));
  }
}

Reply ReplyChannel::serialise(const Outcome& outcome) {
  // Text and writer outcomes also report ok() with a null value, so they must be tested before
  // ok() or the reply would be null.
  if (outcome.has_json_text()) return Reply{true, outcome.json_text()};
  if (outcome.has_text_writer()) {
    try {
      StringSink text;
      outcome.text_writer()(text);
      return Reply{true, text.take()};
    } catch (const std::exception& error) {
      return Reply{false, to_json_text_lossy(Json(error.what()))};
    }
  }
  if (outcome.ok()) {
    try {
      // Throws when a text in the value is not valid UTF-8; the command then gets an error reply
      // instead of a success.
      return Reply{true, to_json_text(outcome.value())};
    } catch (const std::exception& error) {
      return Reply{false, to_json_text_lossy(Json(error.what()))};
    }
  }
  return Reply{false, to_json_text_lossy(Json(outcome.error()))};
}

void ReplyChannel::send(const Outcome& outcome) { deliver(serialise(outcome)); }

// Moves a prepared text instead of copying it, and leaves a writer to run at delivery, whereas the
// const overload runs it at once and collects the whole text.
void ReplyChannel::send(Outcome&& outcome) {
  if (outcome.has_json_text()) {
    deliver(Reply{true, outcome.take_json_text()});
    return;
  }
  if (outcome.has_text_writer()) {
    deliver_written(outcome.take_text_writer());
    return;
  }
  deliver(serialise(outcome));
}

bool ReplyChannel::claim() {
  if (moved_from_) return false;
  if (sent_) {
    std::fprintf(stderr, "second reply to command %s dropped\n", command_.c_str());
    return false;
  }
  // Set before anything is queued, so a second send is refused even while the first still waits.
  sent_ = true;
  return true;
}

void ReplyChannel::deliver(Reply reply) {
  if (!claim()) return;
  // Captures copies, since the channel may be gone when this runs. The weak pointer does not keep
  // the window alive; if it has closed, the reply is dropped.
  ui_->dispatch([window = window_, ids = ids_, reply = std::move(reply)] {
    if (auto target = window.lock()) target->deliver_reply(ids, reply);
  });
}

// The text is written where it is delivered; a writer that fails before the window passed
// anything on is answered with the failure, as a body that throws.
void ReplyChannel::deliver_written(TextWriter writer) {
  if (!claim()) return;
  ui_->dispatch([window = window_, ids = ids_, command = command_, writer = std::move(writer)] {
    auto target = window.lock();
    if (!target) return;
    try {
      target->deliver_written_reply(ids, writer);
    } catch (const std::exception& error) {
      report_fault("command " + command, error.what());
      target->deliver_reply(ids,
                            Reply{false, to_json_text_lossy(Json("command " + command + " failed: " + error.what()))});
    }
  });
}

}  // namespace kestrafin
