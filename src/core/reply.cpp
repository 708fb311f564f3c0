#include "core/reply.hpp"

#include <cstdio>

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
  other.moved_from_ = true;
}

ReplyChannel::~ReplyChannel() {
  if (!moved_from_ && !sent_) {
    send(Outcome::failure("command " + command_ + " ended without a reply"));
  }
}

Reply ReplyChannel::serialise(const Outcome& outcome) {
  if (outcome.has_json_text()) return Reply{true, outcome.json_text()};
  if (outcome.ok()) {
    try {
      return Reply{true, to_json_text(outcome.value())};
    } catch (const std::exception& error) {
      return Reply{false, to_json_text_lossy(Json(error.what()))};
    }
  }
  return Reply{false, to_json_text_lossy(Json(outcome.error()))};
}

void ReplyChannel::send(const Outcome& outcome) { deliver(serialise(outcome)); }

void ReplyChannel::send(Outcome&& outcome) {
  if (outcome.has_json_text()) {
    deliver(Reply{true, outcome.take_json_text()});
    return;
  }
  deliver(serialise(outcome));
}

void ReplyChannel::deliver(Reply reply) {
  if (moved_from_) return;
  if (sent_) {
    std::fprintf(stderr, "second reply to command %s dropped\n", command_.c_str());
    return;
  }
  sent_ = true;
  ui_->dispatch([window = window_, ids = ids_, reply = std::move(reply)] {
    if (auto target = window.lock()) target->deliver_reply(ids, reply);
  });
}

}  // namespace kestrafin
