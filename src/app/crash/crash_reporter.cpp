/*
 * Turns crashes and survived faults into JSON events and posts them to a crash service from one
 * background thread. start checks the endpoint, installs the signal handlers, hooks the fault and
 * breadcrumb sinks and launches the sender, which first works through the reports left in the
 * spool folder. After that, capture_fault puts scrubbed events with the current breadcrumbs on
 * queue_, and the sender posts them one by one. mutex_ guards the breadcrumbs, the queue and the
 * two state flags, while changed_ wakes both the sender and flush.
 */
#include "app/crash/crash_reporter.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/crash/fatal_signals.hpp"
#include "core/files.hpp"

namespace kestrafin::app {
namespace {

double unix_seconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

std::string new_event_id() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[random() % 16];
  return id;
}

// "Kestrafin @ 1.2.3" becomes "kestrafin/1.2.3": the last "@ " is found and its two characters
// skipped. Without one, the whole release string is used.
std::string client_name(const std::string& release) {
  auto at = release.rfind("@ ");
  return "kestrafin/" + (at == std::string::npos ? release : release.substr(at + 2));
}

}  // namespace

std::optional<CrashEndpoint> parse_crash_endpoint(std::string_view text) {
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = text.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  std::string_view rest = text.substr(scheme_end + 3);
  auto at = rest.find('@');
  auto slash = rest.find('/');
  if (at == std::string_view::npos || slash == std::string_view::npos || at > slash || at == 0) return std::nullopt;
  std::string_view key = rest.substr(0, at);
  if (key.find(':') != std::string_view::npos) key = key.substr(0, key.find(':'));  // a legacy secret part is not sent
  std::string_view host = rest.substr(at + 1, slash - at - 1);
  std::string_view project = rest.substr(slash + 1);
  while (!project.empty() && project.back() == '/') project.remove_suffix(1);
  if (host.empty() || project.empty() || key.empty()) return std::nullopt;
  // Key k, host h and project 42/ give the path /api/42/store/ on h, with k kept apart for the
  // request header.
  return CrashEndpoint{std::string(scheme) + "://" + std::string(host) + "/api/" + std::string(project) + "/store/",
                       std::string(key)};
}

std::string scrub_secrets(std::string_view text) {
  // The optional scheme word in the value matters: in "Authorization: Bearer abc" it makes the
  // match cover abc too, where Bearer alone would otherwise count as the value.
  static const std::regex named_value(
      R"(((?:access[_-]?token|refresh[_-]?token|token|password|passwd|secret|api[_-]?key|private[_-]?key|key|authorization)["']?\s*[:=]\s*)(?:"[^"]*"|'[^']*'|(?:(?:bearer|basic)\s+)?[^\s"'&,;]+))",
      std::regex::icase);
  // Catches credentials with no field name in front. The minimum of eight characters leaves text
  // such as "basic usage" alone.
  static const std::regex scheme_credentials(R"((\b(?:bearer|basic)\s+)[A-Za-z0-9._~+/=-]{8,})", std::regex::icase);
  static const std::regex user_info(R"(://[^/\s@]+@)");
  // Runs first so the host survives: token:abc@host after :// becomes [redacted]@host, whereas
  // named_value would take abc@host as the token's value.
  std::string scrubbed = std::regex_replace(std::string(text), user_info, "://[redacted]@");
  scrubbed = std::regex_replace(scrubbed, named_value, "$1[redacted]");
  return std::regex_replace(scrubbed, scheme_credentials, "$1[redacted]");
}

// Reads one keyword per line and skips lines it does not know. Only the signal line is required,
// so a report cut short during the crash still gives an event with whatever was written.
std::optional<Json> crash_event_from_report(std::string_view report, const std::string& release) {
  std::istringstream lines{std::string(report)};
  std::string line;
  std::optional<std::string> signal_name;
  std::string signal_number, address, thread;
  double time = 0;
  bool via_terminate = false;
  Json frames = Json::array();
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "signal") {
      std::string name;
      words >> signal_number >> name;
      signal_name = name;
    } else if (key == "address") {
      words >> address;
    } else if (key == "thread") {
      words >> thread;
    } else if (key == "time") {
      words >> time;
    } else if (key == "terminate") {
      via_terminate = true;
    } else if (key == "frame") {
      std::string frame;
      words >> frame;
      frames.push_back({{"instruction_addr", frame}});
    }
  }
  if (!signal_name) return std::nullopt;
  std::reverse(frames.begin(), frames.end());  // the service lists the outermost frame first

  Json exception = {{"type", *signal_name},
                    {"value", "fatal signal " + signal_number + " at address " + address +
                                  (via_terminate ? " after std::terminate" : "")},
                    {"mechanism", {{"type", "signalhandler"}, {"handled", false}}},
                    {"stacktrace", {{"frames", frames}}}};
  if (!thread.empty()) exception["thread_id"] = thread;
  // A missing or non-numeric time leaves 0, and the current time stands in.
  Json event = {{"event_id", new_event_id()},
                {"timestamp", time > 0 ? time : unix_seconds()},
                {"platform", "native"},
                {"level", "fatal"},
                {"logger", "kestrafin"},
                {"release", release},
                {"exception", {{"values", Json::array({exception})}}}};
  if (!thread.empty()) event["threads"] = {{"values", Json::array({{{"id", thread}, {"crashed", true}}})}};
  return event;
}

std::shared_ptr<CrashReporter> CrashReporter::start(CrashReporterOptions options) {
  auto endpoint = parse_crash_endpoint(options.endpoint);
  if (!endpoint) throw std::runtime_error("the crash report endpoint is not a valid service address");
  // Comes after the endpoint check, so a malformed address installs nothing, and before options is
  // moved from, because spool_dir is still needed.
  if (options.catch_fatal_signals) install_fatal_signal_handlers(options.spool_dir);
  std::shared_ptr<CrashReporter> reporter(new CrashReporter(std::move(options), std::move(*endpoint)));
  // The sinks hold only a weak pointer; a shared one would keep the reporter alive through its own
  // registration, and the destructor, which removes the sinks, would never run.
  std::weak_ptr<CrashReporter> weak = reporter;
  reporter->fault_sink_ = add_fault_sink([weak](const Fault& fault) {
    if (auto alive = weak.lock()) alive->capture_fault(fault);
  });
  reporter->breadcrumb_sink_ = add_breadcrumb_sink([weak](const Breadcrumb& crumb) {
    if (auto alive = weak.lock()) alive->add_breadcrumb(crumb.category, crumb.message);
  });
  reporter->sender_ = std::thread([raw = reporter.get()] { raw->run_sender(); });
  return reporter;
}

CrashReporter::CrashReporter(CrashReporterOptions options, CrashEndpoint endpoint)
    : options_(std::move(options)), endpoint_(std::move(endpoint)) {}

CrashReporter::~CrashReporter() {
  // The sinks go first to stop new work. The flag is then set under the lock, so the sender cannot
  // miss it between testing its condition and going to sleep.
  remove_fault_sink(fault_sink_);
  remove_breadcrumb_sink(breadcrumb_sink_);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (sender_.joinable()) sender_.join();
}

void CrashReporter::add_breadcrumb(std::string_view category, std::string_view message) {
  std::lock_guard lock(mutex_);
  breadcrumbs_.push_back(
      {{"timestamp", unix_seconds()}, {"category", scrub_secrets(category)}, {"message", scrub_secrets(message)}});
  while (breadcrumbs_.size() > options_.max_breadcrumbs) breadcrumbs_.pop_front();
}

Json CrashReporter::base_event(std::string_view level) const {
  return {{"event_id", new_event_id()}, {"timestamp", unix_seconds()}, {"platform", "native"}, {"level", level},
          {"logger", "kestrafin"},      {"release", options_.release}};
}

void CrashReporter::capture_fault(const Fault& fault) {
  Json event = base_event("error");
  event["culprit"] = scrub_secrets(fault.where);
  event["exception"] = {{"values", Json::array({{{"type", scrub_secrets(fault.where)},
                                                 {"value", scrub_secrets(fault.what)},
                                                 {"mechanism", {{"type", "fault"}, {"handled", true}}}}})}};
  {
    std::lock_guard lock(mutex_);
    event["breadcrumbs"] = {{"values", Json(breadcrumbs_)}};
    queue_.push_back(std::move(event));
  }
  // Wakes all waiters, since flush may wait on the same condition variable and a single wake-up
  // could go to it instead of the sender.
  changed_.notify_all();
  // Added after the event took its copy of the trail, so this fault shows up as a breadcrumb of
  // later events, not its own. It must stay outside the block above, as add_breadcrumb locks
  // mutex_ itself.
  add_breadcrumb("fault", fault.where);
}

void CrashReporter::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

bool CrashReporter::post(const Json& event) {
  net::Client client(options_.http);
  auto request = net::Request::post(endpoint_.store_url);
  request.json(event);
  request.headers.set("X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=" + client_name(options_.release) +
                                           ", sentry_key=" + endpoint_.public_key);
  auto response = client.send(request);
  return response && response->success();
}

void CrashReporter::send_spooled_reports() {
  std::error_code error;
  std::vector<std::filesystem::path> reports;
  for (std::filesystem::directory_iterator it(options_.spool_dir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == crash_report_suffix) reports.push_back(it->path());
  }
  // Names carry the crash time in seconds right after a common prefix, so sorting sends older
  // reports first.
  std::sort(reports.begin(), reports.end());
  for (const auto& path : reports) {
    auto event = crash_event_from_report(read_file(path).value_or(""), options_.release);
    if (event && !post(*event)) return;  // unreachable: keep the rest for the next start
    std::filesystem::remove(path, error);
  }
}

void CrashReporter::run_sender() {
  send_spooled_reports();
  std::unique_lock lock(mutex_);
  busy_ = false;
  changed_.notify_all();
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    // Tested before the queue is touched, so shutdown does not work through a backlog; events
    // still waiting are dropped.
    if (stopping_) return;
    Json event = std::move(queue_.front());
    queue_.pop_front();
    // Set before unlocking, so flush does not take an empty queue for finished work while this
    // event is in flight. The lock is dropped for the post so that faults and breadcrumbs do not
    // wait on the network.
    busy_ = true;
    lock.unlock();
    post(event);  // a service that cannot be reached loses this event, nothing else
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace kestrafin::app
