#include "core/signal_stack.hpp"

#include <signal.h>

#include <memory>

namespace kestrafin {
namespace {

// Room for the crash handler's report writer and the unwinder it calls.
constexpr std::size_t alternate_stack_size = 64 * 1024;

// Owns the stack this thread installed; at thread end it is taken off before it is freed.
struct ThreadSignalStack {
  std::unique_ptr<char[]> memory;
  ~ThreadSignalStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
  }
};

}  // namespace

void ensure_alternate_signal_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  thread_local ThreadSignalStack owned;
  auto memory = std::make_unique<char[]>(alternate_stack_size);
  stack_t stack{};
  stack.ss_sp = memory.get();
  stack.ss_size = alternate_stack_size;
  if (::sigaltstack(&stack, nullptr) == 0) owned.memory = std::move(memory);
}

}  // namespace kestrafin
