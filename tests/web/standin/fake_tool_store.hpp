#pragma once

// The tool store and the web service's expected-versions answer on 127.0.0.1, serving the
// stand-in tool zipped into the two archives under the names the real archives use.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/local_server.hpp"

namespace kestrafin::testing {

class FakeToolStore {
 public:
  // `standin`: the stand-in program, packed as every tool.
  explicit FakeToolStore(const std::filesystem::path& standin);

  // "http://127.0.0.1:{port}" (no trailing slash).
  std::string url() const;

  // The expected version of one tool ("cli", "recorder", "rmq-vector-db", "kestrafin-agent").
  void set_expected(const std::string& tool, const std::string& version);
  // A store that answers every request with 503, as one that is down.
  void set_down(bool down);
  // Pause between 16 KiB pieces of an archive, so a download can be watched.
  void set_piece_delay(std::chrono::milliseconds delay);

  // "GET /path?query" of each request so far.
  std::vector<std::string> requests();
  // Archive paths served so far, e.g. "/linux/cli/2.0.1/Kestrafin.zip".
  std::vector<std::string> downloads();
  void clear_log();

  // The archives' bytes, by name.
  const std::string& archive(const std::string& name) const { return archives_.at(name); }

 private:
  LocalServer local_;
  std::map<std::string, std::string> archives_;
  std::mutex mutex_;
  std::map<std::string, std::string> expected_;
  bool down_ = false;
  std::chrono::milliseconds piece_delay_{0};
  std::vector<std::string> requests_;
  std::vector<std::string> downloads_;
};

struct ZipItem {
  std::string name;
  std::string data;
  unsigned mode = 0644;
};

// A ZIP archive of the items (Deflate).
std::string make_zip(const std::vector<ZipItem>& items);

}  // namespace kestrafin::testing
