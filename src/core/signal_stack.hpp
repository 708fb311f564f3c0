#pragma once

namespace kestrafin {

// Gives the calling thread an alternate signal stack of its own, freed when the thread
// ends, so a handler installed for SIGSEGV still runs when the thread's own stack has
// overflowed. Every thread the runtime starts calls it; a thread that already has one
// keeps it.
void ensure_alternate_signal_stack();

}  // namespace kestrafin
