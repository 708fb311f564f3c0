/*
 * Unpacks a ZIP from a path, a descriptor or memory into an existing folder, treating entry names
 * and types as untrusted. The three entry points differ only in how they open the reader; a shared
 * path then sets the locale and options, walks the entries and writes each one. Folders are opened
 * one component at a time from the target's descriptor without following links, and files are
 * written under a temporary name and then renamed. A shared record of created files and folders
 * lets a failure be rolled back, and its byte count enforces the size limit.
 */
#include "account/archive_unpack.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "account/archive_library.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kestrafin::account {
namespace {

// Names in the archive are turned into UTF-8 by libarchive through the thread's locale;
// a UTF-8 locale for the duration of the unpack makes that independent of the process's.
class Utf8ThreadLocale {
 public:
  // If the locale cannot be created, locale_ stays null and the thread keeps the one it has; the
  // destructor then does nothing.
  Utf8ThreadLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~Utf8ThreadLocale() {
    if (locale_) {
      // The old locale goes back first, because a locale must not be freed while a thread still
      // uses it.
      uselocale(previous_);
      freelocale(locale_);
    }
  }
  Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
  Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(0);
};

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Reads errno when called, so it has to come straight after the failed call.
Error errno_text(const std::string& what) { return {what + ": " + std::strerror(errno)}; }

Error archive_text(archive* reader, const std::string& what) {
  // The text belongs to the reader and may be null. It is copied into the error, which can then
  // outlive the reader.
  const char* detail = archive_error_string(reader);
  return {what + ": " + (detail ? detail : "unknown archive error")};
}

// libarchive names an entry's method in the format name, "ZIP 2.0 (deflation)".
bool method_allowed(std::string_view format_name) {
  // "ZIP 2.0 (deflation)" gives "deflation". A name without a proper pair of parentheses is
  // refused, as is the empty string the caller passes for a missing name.
  auto open = format_name.rfind('(');
  auto close = format_name.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  auto method = format_name.substr(open + 1, close - open - 1);
  for (std::string_view allowed : {"uncompressed", "deflation", "bzip", "bzip2", "zstd"})
    if (method == allowed) return true;
  return false;
}

// What one unpack has put in place, relative to the target folder, so a failed unpack
// can take it away again; and the bytes it has written, against the cap.
struct Written {
  std::vector<std::string> files;
  std::vector<std::string> folders;  // created by this unpack, parents first
  // Counts each file up to the end of its furthest block, so it can exceed the bytes really
  // written.
  std::uint64_t bytes = 0;
  std::uint64_t max_bytes = 0;
};

// Joins the first `count` components with slashes: {"a", "b", "c"} with 2 gives "a/b", and 0 gives
// an empty string.
std::string joined(const std::vector<std::string>& components, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += (i ? "/" : "") + components[i];
  return path;
}

// Removes what the unpack wrote: its files, then the folders it created (only when empty,
// so nothing that was there before goes).
void remove_written(int root, const Written& written) {
  // Goes backwards so that a folder's contents and subfolders go before the folder itself.
  // Failures are ignored, and the unpack's own error is what the caller sees.
  for (auto it = written.files.rbegin(); it != written.files.rend(); ++it) ::unlinkat(root, it->c_str(), 0);
  for (auto it = written.folders.rbegin(); it != written.folders.rend(); ++it)
    ::unlinkat(root, it->c_str(), AT_REMOVEDIR);
}

// Never group- or other-writable: another local user must not be able to swap a helper
// program before it is started.
mode_t safe_mode(mode_t stored) { return stored & 0755; }

// Opens (creating as needed) the folder `components[0..count)` below `root`. A link or a
// file on the way is refused rather than followed.
Result<void> open_folder_chain(int root, const std::vector<std::string>& components, std::size_t count, UniqueFd& out,
                               Written& written, mode_t new_mode = 0755) {
  // Works on a duplicate, so the caller's root descriptor stays open. With a count of 0 this
  // duplicate of the root is the result, as for a file at the archive's top level.
  UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) return errno_text("cannot open the target folder");
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = components[i].c_str();
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Each name is opened relative to the folder opened just before, so a link is caught at any
    // level, not only at the last one.
    int next = ::openat(current.get(), name, flags);
    if (next < 0 && errno == ENOENT) {
      // The folder starts out private and gets its final mode through the descriptor below, which
      // the umask does not affect. EEXIST means that something took the name in the meantime; the
      // second open then decides whether it is usable. Folders found by the first open keep their
      // mode.
      if (::mkdirat(current.get(), name, 0700) == 0) {
        written.folders.push_back(joined(components, i + 1));
      } else if (errno != EEXIST) {
        return errno_text("cannot create a folder");
      }
      next = ::openat(current.get(), name, flags);
      if (next >= 0 && ::fchmod(next, safe_mode(new_mode)) != 0) {
        ::close(next);
        return errno_text("cannot set a folder's mode");
      }
    }
    if (next < 0) {
      // O_NOFOLLOW and O_DIRECTORY report a link or a file as one of these two codes.
      if (errno == ELOOP || errno == ENOTDIR) return Error{"a link or file stands where the archive has a folder"};
      return errno_text("cannot open a folder");
    }
    current = UniqueFd(next);
  }
  out = std::move(current);
  return {};
}

std::string temporary_name() {
  // One generator per thread needs no lock.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char hex[] = "0123456789abcdef";
  std::string name = ".kestrafin-unpack-";
  auto value = generator();
  // Writes the 64-bit value as 16 hex digits, lowest four bits first: a value ending in 0x2f
  // starts with "f2".
  for (int i = 0; i < 16; ++i, value >>= 4) name += hex[value & 0xF];
  return name;
}

// Goes on after short writes and retries when a signal interrupts. A write of 0 bytes counts as a
// failure, as the loop would otherwise never end. A size of 0 succeeds at once.
bool write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

Result<void> write_entry_data(archive* reader, int fd, Written& written) {
  std::uint64_t file_size = 0;  // the end of the furthest block: holes count too
  // The total is recomputed from this base for each block, so blocks are not counted twice. With
  // 100 bytes before, a block of 512 at offset 4,096 gives a file size of 4,608 and a total of
  // 4,708, although the hole is never written.
  const std::uint64_t before = written.bytes;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return archive_text(reader, "cannot read an entry");
    // Checked before the cast below, which would turn a negative offset into a huge unsigned one.
    if (offset < 0) return Error{"cannot read an entry: a block before its start"};
    file_size = std::max(file_size, static_cast<std::uint64_t>(offset) + size);
    written.bytes = before + file_size;
    // Comes before the write, so a block that passes the limit never reaches the disk.
    if (written.bytes > written.max_bytes)
      return Error{"the unpacked files would be larger than " + std::to_string(written.max_bytes) + " bytes"};
    if (!write_all_at(fd, static_cast<const char*>(block), size, static_cast<off_t>(offset)))
      return errno_text("cannot write an unpacked file");
  }
}

// Writes into a temporary file in the destination's own folder, then sets the mode, closes and
// renames. The final name thus never shows a half-written file, and the rename stays within one
// folder.
Result<void> unpack_file(archive* reader, archive_entry* entry, int root, const std::vector<std::string>& components,
                         Written& written) {
  UniqueFd parent;
  if (auto opened = open_folder_chain(root, components, components.size() - 1, parent, written); !opened) return opened;
  const std::string& name = components.back();
  std::string temporary;
  UniqueFd file;
  // Only a name that is already taken leads to another try, 16 at most. Any other error stops the
  // loop with errno intact for the message.
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporary = temporary_name();
    file =
        UniqueFd(::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST) break;
  }
  if (!file.valid()) return errno_text("cannot create an unpacked file");

  // The error argument is built before the body runs, so its errno text describes the original
  // failure and not the clean-up.
  auto fail = [&](Error error) -> Result<void> {
    file.reset();
    ::unlinkat(parent.get(), temporary.c_str(), 0);
    return error;
  };
  if (auto data = write_entry_data(reader, file.get(), written); !data) return fail(data.error());
  // Mode bits as stored, so helper programs stay executable; never setuid, setgid or
  // sticky, never writable by others.
  if (::fchmod(file.get(), safe_mode(archive_entry_perm(entry))) != 0)
    return fail(errno_text("cannot set a file's mode"));
  // Some file systems report a failed write only on close, so the result is checked before the
  // file is put in place.
  if (!file.close()) return fail(errno_text("cannot write an unpacked file"));
  struct stat existing {};
  // A link to a folder does not count as a folder here, because the check does not follow it; the
  // rename then replaces the link.
  if (::fstatat(parent.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
    return fail(Error{"a folder stands where the archive has a file"});
  // Replaces a file or a link itself, never what a link points to.
  if (::renameat(parent.get(), temporary.c_str(), parent.get(), name.c_str()) != 0)
    return fail(errno_text("cannot put an unpacked file in place"));
  // Recorded only once the file has its final name. Until then `fail` removes the temporary file
  // itself.
  written.files.push_back(joined(components, components.size()));
  return {};
}

// Checks an entry's name, encryption, method and type before anything is created for it. The first
// refusal ends the whole unpack, and the caller removes what earlier entries left.
Result<void> unpack_each_entry(archive* reader, int root, Written& written) {
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return archive_text(reader, "cannot read the archive");
    const char* raw_name = archive_entry_pathname(entry);
    if (!raw_name) return Error{"an entry has no readable name"};
    auto components = safe_entry_components(raw_name);
    if (!components) return Error{std::string("refused entry name: ") + raw_name};
    if (archive_entry_is_encrypted(entry)) return Error{std::string("encrypted entry: ") + raw_name};
    // Asked again for each entry, since entries of one ZIP can use different methods.
    const char* format = archive_format_name(reader);
    if (!method_allowed(format ? format : "")) return Error{std::string("unsupported compression method: ") + raw_name};
    if (archive_entry_hardlink(entry) != nullptr) return Error{std::string("link entry refused: ") + raw_name};

    auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      // The descriptor is not used further; opening the chain is what creates the folder. The
      // owner's bits are added so that later entries can be written inside: a stored 0040 becomes
      // 0740.
      UniqueFd folder_fd;
      if (auto opened = open_folder_chain(root, *components, components->size(), folder_fd, written,
                                          archive_entry_perm(entry) | 0700);
          !opened)
        return opened;
    } else if (type == AE_IFREG) {
      // A name such as "." leaves no components, and unpack_file needs at least one: it takes
      // size() - 1 and back().
      if (components->empty()) return Error{std::string("refused entry name: ") + raw_name};
      if (auto unpacked = unpack_file(reader, entry, root, *components, written); !unpacked) return unpacked;
    } else {
      return Error{std::string("link or special entry refused: ") + raw_name};
    }
  }
}

// Unpacks every entry, or on a failure removes what this unpack wrote.
Result<void> unpack_entries(archive* reader, const std::filesystem::path& folder, const UnpackLimits& limits) {
  // The folder has to exist. The target itself may be reached through a link, as O_NOFOLLOW is not
  // set here; links are refused only below it.
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return errno_text("cannot open the target folder");
  Written written;
  written.max_bytes = limits.max_total_bytes;
  auto unpacked = unpack_each_entry(reader, root.get(), written);
  // Uses the same descriptor as the unpack, so the removal works in the same folder even if its
  // path has been renamed meanwhile.
  if (!unpacked) remove_written(root.get(), written);
  return unpacked;
}

Result<void> unpack_with(const std::function<int(archive*)>& open, const std::filesystem::path& folder,
                         const UnpackLimits& limits) {
  // Declared before the reader and so destroyed after it: the locale is in force for as long as
  // the reader lives.
  Utf8ThreadLocale utf8_names;
  ArchivePtr reader(archive_read_new());
  if (!reader) return Error{"cannot start the archive reader"};
  if (archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK)
    return archive_text(reader.get(), "cannot set up the archive reader");
  // Names without the UTF-8 flag are code page 437, as the ZIP format defines.
  if (archive_read_set_options(reader.get(), "zip:hdrcharset=CP437") != ARCHIVE_OK)
    return archive_text(reader.get(), "cannot set up the archive reader");
  // Comes after the format and its option are set, as the reader has to be configured before it is
  // opened.
  if (open(reader.get()) != ARCHIVE_OK) return archive_text(reader.get(), "cannot open the archive");
  return unpack_entries(reader.get(), folder, limits);
}

}  // namespace

// Splits a name into its parts, dropping empty ones and ".": "a//./b/" gives {"a", "b"}. Any ".."
// is refused, even in "a/../b", which would stay inside. "./" gives an empty list, not a refusal,
// and stands for the target folder itself.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> components;
  std::size_t start = 0;
  // With "a/" the last round starts at 2, the name's size, and finds an empty part, which is
  // skipped; start then becomes 3 and the loop ends.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    auto part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") components.emplace_back(part);
    start = end + 1;
  }
  // "C:" and the like: a drive on the systems that have them.
  if (!components.empty()) {
    const auto& first = components.front();
    // Only the first component is tested, so "C:/x" and "c:x" are refused while "x/C:" is let
    // through.
    bool letter = first.size() >= 2 && ((first[0] >= 'a' && first[0] <= 'z') || (first[0] >= 'A' && first[0] <= 'Z'));
    if (letter && first[1] == ':') return std::nullopt;
  }
  return components;
}

Result<void> unpack_zip_file(const std::filesystem::path& archive_path, const std::filesystem::path& folder,
                             const UnpackLimits& limits) {
  return unpack_with(
      [&](archive* reader) { return archive_read_open_filename(reader, archive_path.c_str(), 64 * 1024); }, folder,
      limits);
}

Result<void> unpack_zip_fd(int fd, const std::filesystem::path& folder, const UnpackLimits& limits) {
  // The reader starts at the descriptor's current position, so it is rewound first. A descriptor
  // that cannot seek, such as a pipe, fails here. The caller still has to close it.
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno_text("cannot read the archive");
  return unpack_with([&](archive* reader) { return archive_read_open_fd(reader, fd, 64 * 1024); }, folder, limits);
}

Result<void> unpack_zip_bytes(std::string_view bytes, const std::filesystem::path& folder, const UnpackLimits& limits) {
  // The reader works on the caller's bytes without copying them. They need to last only for this
  // call, since the reader is freed before it returns.
  return unpack_with([&](archive* reader) { return archive_read_open_memory(reader, bytes.data(), bytes.size()); },
                     folder, limits);
}

}  // namespace kestrafin::account
