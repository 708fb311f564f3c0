#pragma once

// The crash-report client. Fatal signals leave a report in a spool folder (see
// fatal_signals.hpp); the next start with reporting on sends the spooled reports. Faults
// the program survived (a command body that threw) are sent as they happen, from a sender
// thread of the client's own, with the last breadcrumbs. Texts are scrubbed of anything
// that looks like a token, password or key before they are kept.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/faults.hpp"
#include "core/json.hpp"
#include "net/http.hpp"

namespace kestrafin::app {

// The service address in the usual form "https://{public key}@{host}/{project}".
struct CrashEndpoint {
  std::string store_url;  // where events are posted
  std::string public_key;
};
std::optional<CrashEndpoint> parse_crash_endpoint(std::string_view text);

// Replaces the values of token, password, secret, key and authorization fields, bearer
// tokens and user information in addresses with "[redacted]".
std::string scrub_secrets(std::string_view text);

// A spooled report read back as an event; nullopt when the file is not a report.
std::optional<Json> crash_event_from_report(std::string_view report, const std::string& release);

struct CrashReporterOptions {
  std::string endpoint;
  std::string release;  // "Kestrafin @ {version}"
  std::filesystem::path spool_dir;
  std::size_t max_breadcrumbs = 100;
  net::ClientOptions http{.connect_timeout = std::chrono::seconds(10), .timeout = std::chrono::seconds(30)};
  bool catch_fatal_signals = true;
};

class CrashReporter {
 public:
  // Starts the sender thread (which first sends the spooled reports), installs the fatal
  // signal handlers and registers for faults. Throws when the endpoint is malformed.
  static std::shared_ptr<CrashReporter> start(CrashReporterOptions options);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Kept in a ring of the last `max_breadcrumbs`, sent with the next fault.
  void add_breadcrumb(std::string_view category, std::string_view message);
  void capture_fault(const Fault& fault);

  // Waits until everything queued so far (the spool included) was handled. For tests.
  void flush();

 private:
  explicit CrashReporter(CrashReporterOptions options, CrashEndpoint endpoint);
  void run_sender();
  void send_spooled_reports();
  bool post(const Json& event);  // false when the service could not be reached
  Json base_event(std::string_view level) const;

  CrashReporterOptions options_;
  CrashEndpoint endpoint_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Json> breadcrumbs_;
  std::deque<Json> queue_;
  bool busy_ = true;  // the spool is sent first
  bool stopping_ = false;
  int fault_sink_ = 0;
  int breadcrumb_sink_ = 0;
  std::thread sender_;
};

}  // namespace kestrafin::app
