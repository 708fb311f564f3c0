#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace kestrafin {

// One answer as it travels to the page: the JSON text of the value for the success
// callback (ok) or of the failure text, a JSON string, for the error callback.
struct Reply {
  bool ok = false;
  std::string json_text;
};

// The page's two callbacks for one call.
struct CallbackIds {
  std::uint64_t success = 0;
  std::uint64_t error = 0;
};

// A window that sends calls and receives replies and events. The GTK shell, the headless
// driver and the tests each provide one. Both deliveries run on the UI thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual void deliver_reply(const CallbackIds& ids, const Reply& reply) = 0;
  // A success whose text `write` produces in pieces. A window that needs the whole text
  // keeps this default, which collects it into one reply. An exception from `write` leaves
  // the call unanswered here (the caller answers it with a failure).
  virtual void deliver_written_reply(const CallbackIds& ids, const TextWriter& write) {
    StringSink text;
    write(text);
    deliver_reply(ids, Reply{true, text.take()});
  }
  virtual void deliver_event(std::string_view event, const std::string& payload_json) = 0;
};

}  // namespace kestrafin
