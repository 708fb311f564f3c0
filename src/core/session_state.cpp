/*
 * Holds two process-wide atomics in function-local statics; a reset takes two steps, so another
 * thread can see the state between them.
 */
#include "core/session_state.hpp"

namespace kestrafin {

std::atomic<std::uint64_t>& ping_retry_count() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

std::atomic<bool>& session_check_enabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

void reset_ping_values() {
  ping_retry_count().exchange(0);
  session_check_enabled().exchange(true);
}

}  // namespace kestrafin
