#pragma once

// libarchive, opened the first time an archive is unpacked (see
// core/lazy_library.hpp): it brings its compressors, nettle, ACL support and
// libxml2 with ICU, which a run that unpacks nothing should not load. The
// unpacker includes this header instead of <archive.h>, so its unqualified
// calls resolve to the functions below; a function missing from the list is a
// link error, as the program does not link libarchive.

#include <archive.h>
#include <archive_entry.h>

#include "core/lazy_library.hpp"

// The libarchive functions in use.
#define KESTRAFIN_ARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype)            \
  X(archive_entry_hardlink)            \
  X(archive_entry_is_encrypted)        \
  X(archive_entry_pathname)            \
  X(archive_entry_perm)                \
  X(archive_error_string)              \
  X(archive_format_name)               \
  X(archive_read_data_block)           \
  X(archive_read_free)                 \
  X(archive_read_new)                  \
  X(archive_read_next_header)          \
  X(archive_read_open_fd)              \
  X(archive_read_open_filename)        \
  X(archive_read_open_memory)          \
  X(archive_read_set_options)          \
  X(archive_read_support_format_zip_seekable)

namespace kestrafin::account {

// The soname of the libarchive ABI this program is compiled against (3.x).
inline LazyLibrary libarchive{"libarchive.so.13"};

#define KESTRAFIN_LAZY_ARCHIVE_FUNCTION(name) inline constinit LazyFunction<decltype(::name)> name{libarchive, #name};
KESTRAFIN_ARCHIVE_FUNCTIONS(KESTRAFIN_LAZY_ARCHIVE_FUNCTION)
#undef KESTRAFIN_LAZY_ARCHIVE_FUNCTION

}  // namespace kestrafin::account
