/*
 * Binds the download, version and issue commands to the functions that do the work. Each handler
 * gathers what it needs from the configuration or the command's arguments, calls one function and
 * wraps its answer as an Outcome, so the handlers keep nothing between calls.
 */
#include "account/service_commands.hpp"

#include "account/app_version.hpp"
#include "account/download.hpp"
#include "account/jira_client.hpp"
#include "account/net_settings.hpp"

namespace kestrafin::account {

namespace {

Outcome get_ide_min_version(CommandContext& context) {
  auto& app = context.app();
  auto version = fetch_min_ide_version(app.config().text("release_storage_url"), net_settings(app));
  if (!version) return Outcome::failure(version.error().message);
  return Json(*version);
}

}  // namespace

void register_service_commands(CommandRegistry& registry) {
  registry.bind<cmd::CreateJiraTicket>([](CommandContext& context, const cmd::CreateJiraTicket::Args& args) {
    const auto& config = context.app().config();
    IssueTracker tracker{config.text("issue_tracker_url"), config.text("issue_tracker_credential")};
    return Outcome(create_issue_report(tracker, args.data, args.logFile));
  });
  registry.bind<cmd::DownloadFile>([](CommandContext& context, const cmd::DownloadFile::Args& args) {
    // The handle and the window are copied out of the context so that the closures below own what
    // they use and can run outside this call.
    AppHandle app = context.app();
    // The weak pointer lets the window go away during a download without the sink keeping it
    // alive.
    std::weak_ptr<Window> window = context.window();
    EventSink emit = [app, window](std::string_view event, const Json& payload) {
      app.emit_to(window, event, payload);
    };
    auto spawn = [app](std::function<void()> task) { app.runtime().spawn(std::move(task)); };
    DownloadRequest request{args.id, args.url, args.targetPath, args.sourceName, args.targetName};
    return Outcome(Json(download_and_install(request, net_settings(app), emit, spawn)));
  });
  registry.bind<cmd::GetIdeMinVersion>(
      [](CommandContext& context, const cmd::GetIdeMinVersion::Args&) { return get_ide_min_version(context); });
}

}  // namespace kestrafin::account
