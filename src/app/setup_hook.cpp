#include "app/setup_hook.hpp"

#include <exception>
#include <utility>

#include "account/session_watch.hpp"
#include "app/crash/crash_reporter.hpp"
#include "app/setup/preferences.hpp"
#include "core/faults.hpp"

namespace kestrafin {
namespace {

// The periodic sign-in check runs for the life of the process on the schedule of the
// hook's timer (first tick at once, missed ticks delivered back to back).
void start_session_check(AppHandle app, std::shared_ptr<app::PeriodicInterval> interval) {
  account::start_session_watch(std::move(app), interval->period());
}

std::shared_ptr<void> start_crash_reporter(AppHandle& app) {
  app::CrashReporterOptions options;
  options.endpoint = app.config().text("crash_report_endpoint");
  options.release = "Kestrafin @ " + app.config().text("app_version");
  options.spool_dir = app.paths().app_local_data / "crash-reports";
  auto reporter = app::CrashReporter::start(std::move(options));
  reporter->add_breadcrumb("app", "started");
  return reporter;
}

}  // namespace

SetupSteps default_setup_steps() {
  SetupSteps steps;
  steps.start_crash_reporting = start_crash_reporter;
  steps.start_session_task = start_session_check;
  return steps;
}

void run_setup_hook(AppHandle& app) { run_setup_hook(app, default_setup_steps()); }

void run_setup_hook(AppHandle& app, const SetupSteps& steps) {
  auto interval = std::make_shared<app::PeriodicInterval>(steps.session_period, steps.time);

  auto guard = std::make_shared<CrashReportGuard>();
  if (app::crash_reporting_wanted(app::preferences_file(app)) && steps.start_crash_reporting) {
    // The hook always succeeds: a client that cannot start costs the reports, nothing else.
    try {
      guard->client = steps.start_crash_reporting(app);
    } catch (const std::exception& error) {
      report_fault("crash reporting", error.what());
    }
  }
  app.manage(guard);

  if (steps.start_session_task) steps.start_session_task(app, std::move(interval));
}

}  // namespace kestrafin
