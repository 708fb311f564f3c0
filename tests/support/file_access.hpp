#pragma once

// Tests of unreadable files run as root in CI, and root's file-access override would read
// them anyway. While this guard lives, the calling thread (and every thread it starts) has
// that override switched off, so file permissions bind as they do for a user; the permitted
// set is kept, so the guard's end switches it back on.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrafin::testing {

class WithoutFileAccessOverride {
 public:
  WithoutFileAccessOverride() {
    if (!read(saved_)) throw std::runtime_error("capget failed");
    Capabilities reduced = saved_;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      reduced.data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    if (!write(reduced)) throw std::runtime_error("capset failed");
  }
  ~WithoutFileAccessOverride() { write(saved_); }
  WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
  WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

 private:
  struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  };
  static bool read(Capabilities& capabilities) {
    return ::syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
  }
  static bool write(Capabilities& capabilities) {
    return ::syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
  }
  Capabilities saved_;
};

}  // namespace kestrafin::testing
