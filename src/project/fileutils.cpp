/*
 * Answers two questions for a folder walk: which entries to show, and which folders may be
 * entered. The name tests work on lower-cased text, with the suffixes lowered once when a
 * SuffixFilter is built. A walk opens a FolderReader, passes it to WalkGuard::admit, reads it
 * through WalkGuard::next and calls leave once for each admitted folder. The guard's current path,
 * link level and read counts carry over from folder to folder, so these calls must nest like the
 * folders do.
 */
#include "project/fileutils.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace kestrafin::project {
namespace {

bool is_ascii(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
  }
  std::string lowered;
  // The size is only a starting capacity, as lower-casing can lengthen text: "İ" takes two bytes,
  // its lower-case form three.
  icu::StringByteSink<std::string> sink(&lowered, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects the root rules, so "I" becomes "i" even on a machine set to
  // Turkish.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) {
    // Only reachable for text that is not UTF-8; keep the ASCII part comparable.
    lowered.assign(text);
    for (char& c : lowered) c = ascii_lower(c);
  }
  return lowered;
}

bool is_reserved_folder(std::string_view name) {
  return name == "snapshots" || name == "qv__autoheal" || name.starts_with("__images_") ||
         name.starts_with("__attachments_");
}

bool is_lock_file_name(std::string_view name) { return name.starts_with("'~$'"); }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  // "/a" and "b" give "/a/b", "/" and "b" give "/b", and an empty folder gives the bare name
  // rather than an absolute path.
  if (!folder.empty() && folder.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// Whether everything is admitted depends on the list as passed, before "DIR" is dropped: a list
// holding only that type leaves no suffixes and admits no file.
SuffixFilter::SuffixFilter(const std::vector<std::string>& suffixes, const std::vector<std::string>* type_names)
    : admit_all_(suffixes.empty()) {
  for (std::size_t i = 0; i < suffixes.size(); ++i) {
    // The folder type's empty suffix would fit every name, since any text ends with the empty
    // string.
    if (type_names && i < type_names->size() && (*type_names)[i] == "DIR") continue;
    lowered_suffixes_.push_back(lower_case(suffixes[i]));
    if (suffixes[i].find('/') != std::string::npos) any_suffix_spans_folders_ = true;
  }
}

// Lower-casing never carries context across "/" (it is neither cased nor case-ignorable),
// so for suffixes without "/" the lower-cased entry name decides alone.
bool SuffixFilter::admits_lowered_tail(std::string_view lowered) const {
  return std::any_of(lowered_suffixes_.begin(), lowered_suffixes_.end(),
                     [&](const std::string& suffix) { return lowered.ends_with(suffix); });
}

bool SuffixFilter::admits(std::string_view path) const {
  if (admit_all_) return true;
  if (!is_valid_utf8(path)) return false;
  if (any_suffix_spans_folders_) return admits_lowered_tail(lower_case(path));
  auto slash = path.rfind('/');
  // The whole path was checked above and no suffix holds "/", so the folder argument is not looked
  // at and can stay empty.
  return admits_entry({}, true, slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool SuffixFilter::admits_entry(std::string_view folder, bool folder_is_utf8, std::string_view name) const {
  if (admit_all_) return true;
  // A valid name below a folder that is not UTF-8 is refused too, which keeps the answer equal to
  // that of admits() on the joined path.
  if (!folder_is_utf8 || !is_valid_utf8(name)) return false;
  if (any_suffix_spans_folders_) return admits_lowered_tail(lower_case(join_path(folder, name)));
  if (!is_ascii(name)) return admits_lowered_tail(lower_case(name));
  // ASCII names are compared in place, without allocating. For "Report.XLSX" and ".xlsx", start is
  // 11 - 5 = 6, and each byte from there is lowered before it is compared.
  return std::any_of(lowered_suffixes_.begin(), lowered_suffixes_.end(), [&](const std::string& suffix) {
    // Without this test the unsigned subtraction below would wrap for a suffix longer than the
    // name.
    if (suffix.size() > name.size()) return false;
    const std::size_t start = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      if (ascii_lower(name[start + i]) != suffix[i]) return false;
    }
    return true;
  });
}

bool matches_file_type(std::string_view path, const std::vector<std::string>& suffixes,
                       const std::vector<std::string>* type_names) {
  return SuffixFilter(suffixes, type_names).admits(path);
}

FolderReader FolderReader::open_path(const std::string& path) {
  FolderReader reader;
  reader.adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return reader;
}

FolderReader FolderReader::open_at(int parent_fd, const char* name) {
  FolderReader reader;
  // The name is resolved against the parent's descriptor, so the parent reader must still be open.
  // O_DIRECTORY makes anything but a folder fail here.
  reader.adopt(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return reader;
}

// Takes ownership of the descriptor: it either ends up inside dir_, where closedir releases it, or
// is closed here on failure. errno is saved first because close may change it.
void FolderReader::adopt(int fd) {
  if (fd < 0) {
    error_ = errno;
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error_ = errno;
    ::close(fd);
    return;
  }
  id_ = {status.st_dev, status.st_ino};
  dir_ = ::fdopendir(fd);
  if (!dir_) {
    error_ = errno;
    ::close(fd);
  }
}

// The source is left closed, so its destructor does not close the same stream again.
FolderReader::FolderReader(FolderReader&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), id_(other.id_), error_(other.error_) {}

FolderReader& FolderReader::operator=(FolderReader&& other) noexcept {
  if (this != &other) {
    if (dir_) ::closedir(dir_);
    dir_ = std::exchange(other.dir_, nullptr);
    id_ = other.id_;
    error_ = other.error_;
  }
  return *this;
}

FolderReader::~FolderReader() {
  if (dir_) ::closedir(dir_);
}

// May be called repeatedly. The identity and the error code stay readable afterwards.
void FolderReader::close() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
}

int FolderReader::fd() const { return dir_ ? ::dirfd(dir_) : -1; }

// The entry belongs to the stream and may be overwritten by the next read, so callers copy the
// name if they keep it.
const dirent* FolderReader::next() {
  if (!dir_) return nullptr;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (!entry) {
      error_ = errno;
      return nullptr;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    return entry;
  }
}

// d_type usually settles the kind without a system call. Links, and file systems that do not
// report a type, need the fstatat below, which follows links.
EntryKind FolderReader::kind_of(const dirent& entry) const {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::folder;
    case DT_REG:
      return EntryKind::regular_file;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::other;
  }
  struct stat status {};
  if (::fstatat(fd(), entry.d_name, &status, 0) == 0) {
    if (S_ISDIR(status.st_mode)) return EntryKind::folder;
    if (S_ISREG(status.st_mode)) return EntryKind::regular_file;
    return EntryKind::other;
  }
  // A link whose target is missing or unreachable is still an entry, just not a folder.
  if (::fstatat(fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) return EntryKind::other;
  // Not even the entry itself can be examined, for instance because it was removed after being
  // read.
  return EntryKind::unreadable;
}

namespace {

bool is_virtual_file_system_type(long type) {
  // Some of these constants have bit 31 set and would be negative in a 32-bit long; the cast makes
  // them match the case labels again.
  switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case HUGETLBFS_MAGIC:
      return true;
    default:
      return false;
  }
}

std::optional<FolderId> id_of(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderId{status.st_dev, status.st_ino};
}

}  // namespace

WalkGuard::WalkGuard(Budget budget) : budget_(budget) {
  // /dev is usually a memory file system of the same kind as /tmp, so it is known by its
  // place, as are /proc and /sys wherever their kind is not recognised.
  const auto root = id_of("/");
  for (const char* path : {"/proc", "/sys", "/dev"}) {
    const auto id = id_of(path);
    if (!id) continue;
    virtual_roots_.push_back(*id);
    // With a device of its own, the whole mount is marked, so a link to a folder deep inside it is
    // refused as well. On the root's device, marking it would refuse the entire root file system,
    // so only the folder itself is.
    if (root && id->device != root->device) virtual_devices_.emplace_back(id->device, true);
  }
}

bool FolderReader::is_link(const dirent& entry) const {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  struct stat status {};
  return ::fstatat(fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

bool WalkGuard::is_virtual(const FolderReader& folder) {
  const FolderId id = folder.id();
  if (std::find(virtual_roots_.begin(), virtual_roots_.end(), id) != virtual_roots_.end()) return true;
  // One answer is kept per device, so fstatfs runs once for each device met rather than once for
  // each folder.
  for (const auto& [device, is_virtual] : virtual_devices_) {
    if (device == id.device) return is_virtual;
  }
  struct statfs file_system {};
  const bool found = ::fstatfs(folder.fd(), &file_system) == 0 && is_virtual_file_system_type(file_system.f_type);
  virtual_devices_.emplace_back(id.device, found);
  return found;
}

// Expects an open folder. Nothing is recorded until all checks have passed, so a refused folder
// must not be followed by leave().
const char* WalkGuard::admit(const FolderReader& folder, bool through_link) {
  const FolderId id = folder.id();
  if (std::find(path_.begin(), path_.end(), id) != path_.end()) return "link back to a folder being walked";
  if (path_.size() >= max_depth) return "folders nested too deeply";
  if (is_virtual(folder)) return "virtual file system";
  const std::pair<dev_t, ino_t> key{id.device, id.inode};
  if (through_link && entered_behind_links_.contains(key)) return "folder already walked through a link";
  path_.push_back(id);
  // Levels below a link count as linked too. For root, a, link b and c the count runs 0, 0, 1, 2,
  // and leaving c and then b brings it back to 0. Their identities are recorded as well, so a
  // later link straight to c is refused.
  if (through_link || link_levels_ > 0) {
    ++link_levels_;
    entered_behind_links_.insert(key);
  }
  return nullptr;
}

// Linked levels are always the innermost ones, so lowering the count first undoes exactly what
// admit() added.
void WalkGuard::leave() {
  if (link_levels_ > 0) --link_levels_;
  path_.pop_back();
}

const dirent* WalkGuard::next(FolderReader& folder) {
  // Taken from the current path, so the folder being read must be the one admitted last.
  const bool behind_link = link_levels_ > 0;
  if (read_ >= budget_.entries || (behind_link && linked_read_ >= budget_.linked_entries)) {
    cut_ = true;
    return nullptr;
  }
  const dirent* entry = folder.next();
  if (entry != nullptr) {
    ++read_;
    if (behind_link) ++linked_read_;
  }
  return entry;
}

}  // namespace kestrafin::project
