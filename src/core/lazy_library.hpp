#pragma once

// A shared library opened the first time one of its functions is called rather than when
// the program starts. Large libraries bring many of their own (TLS stacks, SSH, Kerberos,
// compressors, XML with ICU...), and loading and relocating them was most of the start-up
// of a run that never needs them, such as a headless run of local commands.
//
// A subsystem declares the functions it calls, in its own namespace, under the library's
// own names, so its calls read as before and resolve to these instead of the linked ones:
//
//   inline LazyLibrary libexample{"libexample.so.1"};
//   inline constinit LazyFunction<decltype(::example_open)> example_open{libexample, "example_open"};
//
// A library that cannot be opened, or lacks a function, fails the call that needed it with
// std::runtime_error ("cannot load libexample.so.1: <the loader's reason>", or
// "libexample.so.1 lacks example_open"); nothing is looked up before that call.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "core/result.hpp"

namespace kestrafin {

// dlopen of a library by its soname, local to its users; the failure reads
// "cannot load <soname>: <the loader's reason>".
Result<void*> open_shared_library(const char* soname);

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  const char* soname() const { return soname_; }

  // Opens the library once (thread-safe; a failure is kept and thrown again); throws
  // std::runtime_error as described above.
  void open();

  // The address of `name` in the library, opening it first.
  void* symbol(const char* name);

 private:
  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string failure_;  // empty when open
};

template <class Signature>
class LazyFunction;

// One function of a LazyLibrary, looked up on its first call and kept.
template <class Result, class... Args>
class LazyFunction<Result(Args...)> {
 public:
  constexpr LazyFunction(LazyLibrary& library, const char* name) : library_(&library), name_(name) {}
  LazyFunction(const LazyFunction&) = delete;
  LazyFunction& operator=(const LazyFunction&) = delete;

  Result operator()(Args... args) const {
    void* address = address_.load(std::memory_order_acquire);
    if (address == nullptr) {
      address = library_->symbol(name_);
      address_.store(address, std::memory_order_release);
    }
    return reinterpret_cast<Result (*)(Args...)>(address)(std::forward<Args>(args)...);
  }

 private:
  LazyLibrary* library_;
  const char* name_;
  mutable std::atomic<void*> address_{nullptr};
};

}  // namespace kestrafin
