#include "project/file_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/unique_fd.hpp"
#include "project/fileutils.hpp"

namespace kestrafin::project {
namespace {

constexpr std::size_t chunk_size = 256 * 1024;
constexpr std::string_view not_utf8_reason = "stream did not contain valid UTF-8";

ContentResult failure(ContentCheck check, std::string reason) { return {check, std::move(reason)}; }

// Reads the file chunk by chunk, checking that it is well-formed UTF-8 to its end and
// looking for `text`. Each chunk is read in after the bytes the previous one must lend
// it: the last text.size() - 1 bytes, so a match across the seam is found, and a UTF-8
// sequence the seam cut in two.
ContentResult scan_open_file(int fd, std::string_view text, std::vector<char>& buffer) {
  const std::size_t overlap = std::max<std::size_t>(text.empty() ? 0 : text.size() - 1, 4);
  if (buffer.size() < overlap + chunk_size) buffer.resize(overlap + chunk_size);
  std::size_t held = 0;          // bytes kept from the previous chunk at the buffer's start
  std::size_t utf8_pending = 0;  // of those, an unfinished UTF-8 sequence at the very end
  bool found = text.empty();
  for (;;) {
    ssize_t count = ::read(fd, buffer.data() + held, chunk_size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return failure(ContentCheck::read_failed, std::strerror(errno));
    }
    if (count == 0) break;
    const std::size_t total = held + static_cast<std::size_t>(count);
    const std::size_t check_from = held - utf8_pending;
    const auto scan = scan_utf8(std::string_view(buffer.data() + check_from, total - check_from));
    if (scan.invalid) return failure(ContentCheck::not_utf8, std::string(not_utf8_reason));
    utf8_pending = total - check_from - scan.complete;
    if (!found) found = ::memmem(buffer.data(), total, text.data(), text.size()) != nullptr;
    const std::size_t keep = std::min(total, std::max(found ? 0 : overlap, utf8_pending));
    std::memmove(buffer.data(), buffer.data() + total - keep, keep);
    held = keep;
  }
  if (utf8_pending > 0) return failure(ContentCheck::not_utf8, std::string(not_utf8_reason));
  return {found ? ContentCheck::contains : ContentCheck::lacks, {}};
}

ContentResult check_open_result(int raw_fd, std::string_view text, std::vector<char>& buffer) {
  if (raw_fd < 0) return failure(ContentCheck::cannot_open, std::strerror(errno));
  UniqueFd fd(raw_fd);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return failure(ContentCheck::read_failed, std::strerror(errno));
  // The entry was a regular file when listed; something else may have taken its name since.
  if (!S_ISREG(status.st_mode)) return failure(ContentCheck::cannot_open, "not a regular file");
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return scan_open_file(fd.get(), text, buffer);
}

// Non-blocking, so a file swapped for a FIFO between listing and opening cannot hang the
// window; it has no effect on regular files.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

class Searcher {
 public:
  Searcher(const SearchRequest& request, const SkipReporter& report_skip)
      : request_(request), filter_(request.file_extensions), report_skip_(report_skip) {}

  std::vector<std::string> run(const std::string& folder) {
    FolderReader reader = FolderReader::open_path(folder);
    if (!reader.is_open()) {
      const int error = reader.open_error();
      if (error != ENOENT && error != ENOTDIR) report_skip_(folder, std::strerror(error));
      return {};
    }
    search(folder, std::move(reader), false, true);
    if (guard_.cut())
      report_skip_(folder, "stopped after reading " + std::to_string(guard_.entries_read()) + " entries");
    return std::move(found_);
  }

 private:
  void search(const std::string& folder, FolderReader reader, bool through_link, bool folder_is_utf8) {
    if (const char* refused = guard_.admit(reader, through_link)) {
      report_skip_(folder, refused);
      return;
    }
    while (const dirent* entry = guard_.next(reader)) visit(folder, reader, *entry, folder_is_utf8);
    if (reader.read_error() != 0) report_skip_(folder, std::strerror(reader.read_error()));
    guard_.leave();
  }

  void visit(const std::string& folder, const FolderReader& reader, const dirent& entry, bool folder_is_utf8) {
    const std::string_view name = entry.d_name;
    switch (reader.kind_of(entry)) {
      case EntryKind::folder:
        if (!is_reserved_folder(name)) enter_folder(folder, reader, entry, folder_is_utf8);
        return;
      case EntryKind::regular_file:
        if (name != "qv__snaps.json" && filter_.admits_entry(folder, folder_is_utf8, name)) {
          consider_file(folder, reader, entry);
        }
        return;
      case EntryKind::unreadable:
        report_skip_(join_path(folder, name), std::strerror(errno));
        return;
      case EntryKind::other:
        return;
    }
  }

  void enter_folder(const std::string& folder, const FolderReader& reader, const dirent& entry, bool folder_is_utf8) {
    std::string path = join_path(folder, entry.d_name);
    FolderReader child = FolderReader::open_at(reader.fd(), entry.d_name);
    if (!child.is_open()) {
      report_skip_(path, std::strerror(child.open_error()));
      return;
    }
    search(path, std::move(child), reader.is_link(entry), folder_is_utf8 && is_valid_utf8(entry.d_name));
  }

  void consider_file(const std::string& folder, const FolderReader& reader, const dirent& entry) {
    std::string path = join_path(folder, entry.d_name);
    if (request_.match_content) {
      ContentResult result = check_open_result(::openat(reader.fd(), entry.d_name, read_flags), request_.text, buffer_);
      switch (result.check) {
        case ContentCheck::contains:
          break;
        case ContentCheck::lacks:
        case ContentCheck::cannot_open:  // like a file the user may not read: left out quietly
          return;
        case ContentCheck::not_utf8:
        case ContentCheck::read_failed:
          report_skip_(path, result.reason);
          return;
      }
    }
    found_.push_back(std::move(path));
  }

  const SearchRequest& request_;
  SuffixFilter filter_;
  const SkipReporter& report_skip_;
  WalkGuard guard_;
  std::vector<std::string> found_;
  std::vector<char> buffer_;  // one read buffer for every file of the search
};

}  // namespace

void report_skip_to_stderr(std::string_view path, std::string_view reason) {
  std::fprintf(stderr, "search: skipped %.*s: %.*s\n", static_cast<int>(path.size()), path.data(),
               static_cast<int>(reason.size()), reason.data());
}

std::vector<std::string> search_in_folder(const std::string& folder, const SearchRequest& request,
                                          const SkipReporter& report_skip) {
  return Searcher(request, report_skip).run(folder);
}

ContentResult check_file_content(const std::string& path, std::string_view text) {
  std::vector<char> buffer;
  return check_open_result(::open(path.c_str(), read_flags), text, buffer);
}

}  // namespace kestrafin::project
