#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/setup/interval.hpp"
#include "core/app.hpp"

namespace kestrafin {

// Managed state: the crash-report client while it runs (empty when the user turned crash
// reports off). Holding it keeps the client active for the rest of the process.
struct CrashReportGuard {
  std::shared_ptr<void> client;
};

inline constexpr std::chrono::milliseconds session_check_period = std::chrono::seconds(60);

// The pieces the setup hook starts; tests replace them with recorders.
struct SetupSteps {
  std::chrono::milliseconds session_period = session_check_period;
  app::PeriodicInterval::TimeSource time = app::PeriodicInterval::steady_time();
  // Starts the crash-report client and returns what keeps it running.
  std::function<std::shared_ptr<void>(AppHandle&)> start_crash_reporting;
  // Starts the periodic session task, detached, with its timer.
  std::function<void(AppHandle, std::shared_ptr<app::PeriodicInterval>)> start_session_task;
};

SetupSteps default_setup_steps();

// Runs once on the UI thread after the window is created and before the event loop:
// creates the session timer, starts crash reporting unless the user's preferences turn
// it off, keeps its guard as managed state, and starts the session task in every case.
void run_setup_hook(AppHandle& app);
void run_setup_hook(AppHandle& app, const SetupSteps& steps);

}  // namespace kestrafin
