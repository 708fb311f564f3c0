#include "core/lazy_library.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace kestrafin {

void LazyLibrary::open() {
  std::call_once(once_, [this] {
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return;
    const char* reason = ::dlerror();
    failure_ = std::string("cannot load ") + soname_ + ": " + (reason ? reason : "unknown reason");
  });
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

void* LazyLibrary::symbol(const char* name) {
  open();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) throw std::runtime_error(std::string(soname_) + " lacks " + name);
  return address;
}

}  // namespace kestrafin
