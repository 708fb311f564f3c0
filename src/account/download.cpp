#include "account/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "account/archive_unpack.hpp"
#include "core/unique_fd.hpp"
#include "net/http.hpp"
#include "protocol/events.gen.hpp"

namespace kestrafin::account {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int max_redirects = 10;

// Shared by the download and its progress reporter. The mutex orders the end of the
// download against the reporter's sends, so no progress follows a "failed".
struct ProgressState {
  explicit ProgressState(std::uint64_t total) : total_bytes(total) {}
  const std::uint64_t total_bytes;
  std::atomic<std::uint64_t> downloaded_bytes{0};
  std::atomic<std::uint64_t> reported_bytes{0};
  std::atomic<bool> ended{false};
  std::mutex mutex;
  std::condition_variable wake;

  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    wake.notify_all();
  }
};

void report_download_progress(const std::shared_ptr<ProgressState>& state, const std::string& id, const EventSink& emit,
                              std::chrono::milliseconds interval) {
  const std::uint64_t total = state->total_bytes;
  const std::uint64_t step = total / 100;
  std::unique_lock lock(state->mutex);
  for (;;) {
    std::uint64_t done = state->downloaded_bytes.load();
    if (done >= total || state->ended) return;
    if (done - state->reported_bytes.load() >= step) {
      double percentage = static_cast<double>(done) / static_cast<double>(total) * 100.0;
      // Near 2^53 bytes the division can round up; 100 is reserved for "completed".
      if (percentage >= 100.0) percentage = std::nextafter(100.0, 0.0);
      emit(events::download_progress, Json{{"percentage", percentage}, {"id", id}});
      state->reported_bytes = done;
    }
    state->wake.wait_for(lock, interval, [&] { return state->ended.load(); });
  }
}

// The archive file: created as an exclusive private temporary beside its name and renamed
// over it, so a file or a link standing at the name is replaced, never written through;
// then written and read back through the descriptor it was created with.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path) {
    std::string temporary = path.string() + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return;
    }
    fd_ = std::move(fd);
  }
  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  bool write_all(std::string_view data) { return kestrafin::write_all(fd_.get(), data); }
  bool flush() { return ::fsync(fd_.get()) == 0; }

 private:
  UniqueFd fd_;
};

bool is_loopback_host(std::string host) {
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  return host.find_first_not_of("0123456789.") == std::string::npos;
}

struct FetchOutcome {
  bool accepted = false;  // a success head arrived ("in-progress" was sent)
  bool complete = false;  // and every body byte was written
};

// GET with redirects followed here, so that every hop is checked against the https rule.
FetchOutcome fetch_to_file(const DownloadRequest& request, const NetSettings& settings, const EventSink& emit,
                           const std::function<void(std::function<void()>)>& spawn, OutputFile& file) {
  FetchOutcome outcome;
  const auto deadline = Clock::now() + settings.download_timeout;
  std::string url = request.url;
  for (int hop = 0; hop <= max_redirects; ++hop) {
    if (!download_address_allowed(url)) return outcome;
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining <= std::chrono::milliseconds::zero()) return outcome;
    net::Client client({.timeout = remaining, .ca_file = settings.ca_file, .redirects = {net::RedirectMode::none}});

    std::optional<std::string> redirect;
    std::shared_ptr<ProgressState> state;
    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::Response& head) {
      if (head.status >= 300 && head.status <= 399) {
        if (auto location = head.headers.get("Location")) {
          auto next = net::resolve_reference(url, *location);
          if (next) redirect = *next;
        }
        return false;
      }
      if (!head.success()) return false;
      state = std::make_shared<ProgressState>(head.content_length().value_or(0));
      outcome.accepted = true;
      emit(events::download_status, Json{{"status", "in-progress"}, {"id", request.id}});
      auto interval = settings.progress_interval;
      spawn([state, id = request.id, emit, interval] { report_download_progress(state, id, emit, interval); });
      return true;
    };
    handlers.on_chunk = [&](std::string_view chunk) {
      if (!file.write_all(chunk)) return false;
      state->downloaded_bytes.fetch_add(chunk.size());
      return true;
    };
    auto response = client.send_streaming(net::Request::get(url), handlers);
    if (outcome.accepted) {
      outcome.complete = response.ok() && file.flush();
      state->end();  // before "failed" is sent: the reporter sends nothing after it
      return outcome;
    }
    if (!redirect) return outcome;
    url = std::move(*redirect);
  }
  return outcome;
}

// Owner write added, everything else kept; a link is not followed.
bool make_owner_writable(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool download_address_allowed(std::string_view url) {
  auto parsed = net::Url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme == "https") return true;
  // Plain http only where nothing travels over a network: the test servers.
  return parsed->scheme == "http" && is_loopback_host(parsed->host);
}

bool download_and_install(const DownloadRequest& request, const NetSettings& settings, const EventSink& emit,
                          const std::function<void(std::function<void()>)>& spawn) {
  auto send_status = [&](const char* status) {
    emit(events::download_status, Json{{"status", status}, {"id", request.id}});
  };
  // Both name items inside the target folder; anything else could move files elsewhere.
  if (!is_plain_name(request.source_name) || !is_plain_name(request.target_name)) {
    send_status("failed");
    return false;
  }
  const std::filesystem::path folder(request.target_path);
  const auto archive = folder / ("rmq_dependency_download_" + request.target_name + ".zip");
  OutputFile file(archive);
  if (!file.valid()) {
    send_status("failed");
    return false;
  }
  auto fetched = fetch_to_file(request, settings, emit, spawn, file);
  if (!fetched.complete) {
    send_status("failed");
    return false;
  }
  send_status("completed");

  // The unpack removes what it wrote when it fails; the archive goes too.
  if (!unpack_zip_fd(file.fd(), folder, {settings.max_unpacked_bytes})) {
    ::unlink(archive.c_str());
    send_status("failed");
    return false;
  }
  const auto source = folder / request.source_name;
  const auto target = folder / request.target_name;
  if (request.source_name != request.target_name && ::rename(source.c_str(), target.c_str()) != 0) return false;
  if (!make_owner_writable(target)) return false;
  return ::unlink(archive.c_str()) == 0;
}

}  // namespace kestrafin::account
