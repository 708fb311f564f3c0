#include "fake_tool_store.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/json.hpp"

namespace kestrafin::testing {

namespace {

// Write callback for libarchive. `out` is the string given to archive_write_open, and the return
// value must be the number of bytes taken, as a smaller one would signal a short write.
la_ssize_t append_to_string(struct archive*, void* out, const void* buffer, size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

std::string read_binary(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Builds the zip in a string, without a temporary file. Throws when the writer cannot be opened.
std::string make_zip(const std::vector<ZipItem>& items) {
  // Declared before the writer, which keeps a pointer to it and may still use it until it is
  // freed.
  std::string out;
  std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(writer.get());
  // A last block size of 1 turns off padding, so the string ends where the zip ends.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  if (archive_write_open(writer.get(), &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& item : items) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), item.mode);
    // The size has to be known before the header is written, and it limits how much data the entry
    // takes.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
    archive_write_header(writer.get(), entry.get());
    archive_write_data(writer.get(), item.data.data(), item.data.size());
  }
  // Closing writes the zip's central directory, so it has to happen before the string is returned.
  archive_write_close(writer.get());
  return out;
}

FakeToolStore::FakeToolStore(const std::filesystem::path& standin) {
  const std::string program = read_binary(standin);
  archives_["Kestrafin.zip"] = make_zip({{"QV", program, 0755},
                                         {"rmq-recorder", program, 0755},
                                         {"rmq-vector-db", program, 0755},
                                         {"_internal/base_library.txt", "vector tool library\n"}});
  archives_["Kestrafin-Agent.zip"] =
      make_zip({{"kestrafin-agent", program, 0755}, {".kestrafin-agent-internal/agent.txt", "agent library\n"}});
  // The recorder suite writes these same versions into its current-version.json; the two have to
  // stay equal.
  expected_ = {{"cli", "2.0.1"}, {"recorder", "1.9.0"}, {"rmq-vector-db", "0.4.2"}, {"kestrafin-agent", "0.7.0"}};

  auto& server = local_.server();
  // The page asks from its own origin.
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                              {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                              {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}});
  // Runs ahead of the routes, so requests for unknown paths and those refused with 503 are logged
  // too. OPTIONS passes even while the store is down, which lets the page see the 503 itself and
  // not a failed preflight. The lock ends with this handler, so the routes can take it again.
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    std::string query;
    // Rebuilds the query for the log, with ? before the first pair and & before the rest, as in
    // /s3/dependency_version?ide_version=1.4.35.
    for (const auto& [key, value] : request.params) query += (query.empty() ? "?" : "&") + key + "=" + value;
    requests_.push_back(request.method + " " + request.path + query);
    if (!down_ || request.method == "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
    response.status = 503;
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  server.Get("/s3/dependency_version", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    Json answer = Json::object();
    for (const auto& [tool, version] : expected_) answer[tool] = {{"version", version}};
    response.set_content(answer.dump(), "application/json");
  });
  // The archive is chosen by file name alone. Tool and version in the path are logged but not
  // checked, so recorder/1.9.5 gets the same bytes as recorder/1.9.0.
  server.Get(R"(/linux/([^/]+)(/[^/]+)?/([^/]+\.zip))",
             [this](const httplib::Request& request, httplib::Response& response) {
               auto found = archives_.find(request.matches[3].str());
               if (found == archives_.end()) {
                 response.status = 404;
                 return;
               }
               std::chrono::milliseconds delay;
               {
                 // Held just for the log entry and the copy of the delay, not during the transfer.
                 // A later set_piece_delay therefore does not change a download already begun.
                 std::lock_guard lock(mutex_);
                 downloads_.push_back(request.path);
                 delay = piece_delay_;
               }
               // The provider runs after this handler has returned, so it gets a pointer to the
               // string kept in archives_ and not to a local one.
               const std::string* body = &found->second;
               response.set_content_provider(body->size(), "application/zip",
                                             [body, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                                               if (delay.count() > 0) std::this_thread::sleep_for(delay);
                                               // Sends at most 16 KiB a call and is called again
                                               // with the next offset. With a 40 ms delay, 1 MiB
                                               // takes 64 calls, about 2.6 seconds.
                                               size_t piece = std::min<size_t>(length, 16 * 1024);
                                               return sink.write(body->data() + offset, piece);
                                             });
             });
  local_.start();
}

std::string FakeToolStore::url() const {
  // Asks for the address of "/" and cuts that slash off, so callers can append paths that begin
  // with one.
  auto address = local_.url("/");
  return address.substr(0, address.size() - 1);
}

// Applies from the next version request on; a tool not yet listed is added.
void FakeToolStore::set_expected(const std::string& tool, const std::string& version) {
  std::lock_guard lock(mutex_);
  expected_[tool] = version;
}

void FakeToolStore::set_down(bool down) {
  std::lock_guard lock(mutex_);
  down_ = down;
}

void FakeToolStore::set_piece_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  piece_delay_ = delay;
}

// Returns a copy made under the lock, so the caller can go through it while the server keeps
// logging.
std::vector<std::string> FakeToolStore::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeToolStore::downloads() {
  std::lock_guard lock(mutex_);
  return downloads_;
}

// Empties both logs but leaves versions, delay and availability as they were set.
void FakeToolStore::clear_log() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  downloads_.clear();
}

}  // namespace kestrafin::testing
