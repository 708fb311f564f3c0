#include "project/csv_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.hpp"

namespace kestrafin::project {
namespace {

// Creates the first free name; an existing entry of any kind, a dangling link included,
// makes O_EXCL fail with EEXIST and the next number is tried.
int create_exclusively(const std::filesystem::path& folder, std::string_view base, std::filesystem::path& chosen) {
  for (unsigned long number = 0;; ++number) {
    chosen = folder / csv_file_name(base, number);
    int fd = ::open(chosen.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// Writes every byte, repeating interrupted writes. Empty on success, else the reason.
std::string write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (written == 0) return "failed to write whole buffer";
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::string csv_file_name(std::string_view base, unsigned long number) {
  std::string name(base);
  if (number > 0) name += "_" + std::to_string(number);
  return name + ".csv";
}

Outcome save_csv_file(const std::optional<std::filesystem::path>& downloads, std::string_view content, bool is_sample) {
  if (!downloads) return Outcome::failure("Failed to get downloads directory");
  std::filesystem::path path;
  const int fd = create_exclusively(*downloads, is_sample ? sample_csv_name : test_cases_csv_name, path);
  if (fd < 0) return Outcome::failure(std::string("Failed to create file: ") + std::strerror(errno));
  std::string write_error = write_all(fd, content);
  // A failing close can be the first report of a lost write (full disk, network folder).
  if (::close(fd) != 0 && write_error.empty()) write_error = std::strerror(errno);
  if (!write_error.empty()) return Outcome::failure("Failed to write to file: " + write_error);
  return Outcome::success("CSV exported successfully to " + utf8_lossy(path.string()));
}

}  // namespace kestrafin::project
