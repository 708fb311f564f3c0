/*
 * Opens shared libraries on demand and turns loader failures into errors that name the library or
 * the function.
 */
#include "core/lazy_library.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace kestrafin {

Result<void*> open_shared_library(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return handle;
  const char* reason = ::dlerror();
  return Error{std::string("cannot load ") + soname + ": " + (reason ? reason : "unknown reason")};
}

void LazyLibrary::open() {
  // The lambda returns normally even when loading fails, so the attempt counts as done and later
  // calls rethrow the stored text without retrying.
  std::call_once(once_, [this] {
    auto opened = open_shared_library(soname_);
    if (opened) {
      handle_ = *opened;
    } else {
      failure_ = opened.error().message;
    }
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
