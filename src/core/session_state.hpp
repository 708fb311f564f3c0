#pragma once

#include <atomic>
#include <cstdint>

namespace kestrafin {

// Process-wide state of the periodic sign-in check, created on first use (0 and true).
// Every access is one sequentially consistent atomic operation; no lock is taken.
std::atomic<std::uint64_t>& ping_retry_count();
std::atomic<bool>& session_check_enabled();

// Re-arms the periodic check: the counter to 0, then the flag to true.
void reset_ping_values();

}  // namespace kestrafin
