#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  virtual void deliver_event(std::string_view event, const std::string& payload_json) = 0;
};

}  // namespace kestrafin
