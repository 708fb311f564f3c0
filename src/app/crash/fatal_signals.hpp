#pragma once

#include <filesystem>

namespace kestrafin::app {

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on an alternate
// stack, and std::terminate, for the whole process. The handler writes a small report
// (signal, address, thread, stack frames) as a new file in `spool_dir` using only
// async-signal-safe calls, then lets the process die of the signal as it would have.
// Installing again points the handler at the new folder. The installing thread gets an
// alternate stack here; the runtime's threads give themselves one as they start.
void install_fatal_signal_handlers(const std::filesystem::path& spool_dir);

// The suffix of spooled report files.
inline constexpr const char* crash_report_suffix = ".crash";

}  // namespace kestrafin::app
