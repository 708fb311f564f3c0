/*
 * Replaces files as a whole, reads them within a size limit, and clears away temporaries that an
 * interrupted replacement left behind. A replacement goes through a temporary beside the target,
 * named after it plus a dot and six characters; the clean-up looks for that same pattern, so the
 * two must change together. Failed replacements and reads come back as error results, while the
 * clean-up passes over what it cannot handle.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/unique_fd.hpp"

namespace kestrafin {
namespace {

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  // Placed in the target's folder, because a rename is atomic only within one file system.
  std::string temporary = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (!file.valid()) return Error{error_text(errno)};
  auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    return Error{error_text(error)};
  };
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on
  // an empty or partial file.
  if (!write_all(file.get(), bytes) || ::fsync(file.get()) != 0) {
    // Saved before the descriptor is closed, which may overwrite errno.
    int error = errno;
    file.reset();
    return fail(error);
  }
  if (!file.close()) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  // Makes the rename itself durable; the new file is in place even if this fails.
  UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

Result<std::string, FileError> read_file(const std::filesystem::path& path, const ReadOptions& options) {
  auto system_error = [](int code) { return FileError{code, error_text(code)}; };
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, since the file type can
  // be checked only afterwards.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (options.follow_links ? 0 : O_NOFOLLOW);
  UniqueFd file(::open(path.c_str(), flags));
  if (!file.valid()) return system_error(errno);
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks apply to the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) return system_error(errno);
  if (options.regular_only && !S_ISREG(info.st_mode)) return FileError{0, "not a regular file"};
  auto too_large = [&] { return FileError{0, "larger than " + std::to_string(options.max_bytes) + " bytes"}; };
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > options.max_bytes) return too_large();
  // Read straight into the text: sized to the file plus one byte, so the end is seen
  // without growing it; grown only when the file grows while we read.
  std::string bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A read into no space returns 0 and would pass for the end of the file. A 100-byte file
    // starts with 101 bytes of room, so after its 100 bytes one is left to see the end.
    if (filled == bytes.size()) bytes.resize(filled + 65536 + filled / 2);
    ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error(errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > options.max_bytes) return too_large();  // it grew while we read
  }
  bytes.resize(filled);
  return bytes;
}

void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& is_target) {
  constexpr std::size_t suffix = 7;  // "." and the six characters mkostemp fills in
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // "a.json.Ab3xYz" has its dot 7 characters from the end, so is_target is asked about "a.json".
    // A name of 7 characters or fewer leaves no target part and is skipped.
    if (name.size() <= suffix || name[name.size() - suffix] != '.') continue;
    std::string_view tail = std::string_view(name).substr(name.size() - suffix + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c); })) continue;
    if (!is_target(std::string_view(name).substr(0, name.size() - suffix))) continue;
    struct stat info {};
    // lstat does not follow links, so a symbolic link with a matching name is left in place.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace kestrafin
