/*
 * Opens libcurl at run time and turns it into one shared table of function pointers. The first
 * call of curl() runs load(), which opens the library, has resolve() fill the table name by name,
 * and runs the global set-up once no name is missing. The outcome, table or error, stays in a
 * function-local static, so later calls get the same table or throw the same message again.
 */
#include "net/curl_library.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "core/lazy_library.hpp"
#include "core/result.hpp"

namespace kestrafin::net {
namespace {

// The soname of the libcurl ABI this program is compiled against.
constexpr const char* library_name = "libcurl.so.4";

// Function is deduced from the field passed as `out`, so the cast yields that field's own type.
// Failed names gather in `missing` instead of stopping the search: without curl_url and curl_free
// it ends as "curl_url, curl_free".
template <class Function>
void resolve(void* library, const char* name, Function& out, std::string& missing) {
  out = reinterpret_cast<Function>(::dlsym(library, name));
  if (out == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
}

// The library's functions, or why they cannot be used.
kestrafin::Result<CurlLibrary> load() {
  auto opened = open_shared_library(library_name);
  if (!opened) return opened.error();
  void* library = *opened;
  CurlLibrary f{};
  std::string missing;
  resolve(library, "curl_easy_init", f.easy_init, missing);
  resolve(library, "curl_easy_setopt", f.easy_setopt, missing);
  resolve(library, "curl_easy_perform", f.easy_perform, missing);
  resolve(library, "curl_easy_cleanup", f.easy_cleanup, missing);
  resolve(library, "curl_easy_strerror", f.easy_strerror, missing);
  resolve(library, "curl_slist_append", f.slist_append, missing);
  resolve(library, "curl_slist_free_all", f.slist_free_all, missing);
  resolve(library, "curl_mime_init", f.mime_init, missing);
  resolve(library, "curl_mime_addpart", f.mime_addpart, missing);
  resolve(library, "curl_mime_name", f.mime_name, missing);
  resolve(library, "curl_mime_data", f.mime_data, missing);
  resolve(library, "curl_mime_data_cb", f.mime_data_cb, missing);
  resolve(library, "curl_mime_headers", f.mime_headers, missing);
  resolve(library, "curl_mime_filedata", f.mime_filedata, missing);
  resolve(library, "curl_mime_filename", f.mime_filename, missing);
  resolve(library, "curl_mime_type", f.mime_type, missing);
  resolve(library, "curl_mime_free", f.mime_free, missing);
  resolve(library, "curl_url", f.url, missing);
  resolve(library, "curl_url_set", f.url_set, missing);
  resolve(library, "curl_url_get", f.url_get, missing);
  resolve(library, "curl_url_cleanup", f.url_cleanup, missing);
  resolve(library, "curl_url_strerror", f.url_strerror, missing);
  resolve(library, "curl_free", f.free, missing);
  decltype(&::curl_global_init) global_init = nullptr;
  resolve(library, "curl_global_init", global_init, missing);
  // The library stays loaded when it lacks a function: nothing of it runs.
  if (!missing.empty()) return kestrafin::Error{std::string(library_name) + " lacks " + missing};
  // Runs before the table is handed out; otherwise the first curl_easy_init would do this set-up
  // itself, which is not thread-safe in every libcurl.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return kestrafin::Error{std::string(library_name) + " failed to start"};
  return f;
}

}  // namespace

const CurlLibrary& curl() {
  // A failure is kept too, so the load is not tried again while the program runs.
  static const kestrafin::Result<CurlLibrary> loaded = load();  // loaded once, thread-safe
  if (!loaded) throw std::runtime_error(loaded.error().message);
  return *loaded;
}

}  // namespace kestrafin::net
