#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrafin::shell {

// The helper programs the interface may start, each by its scope name. A name resolves
// only to the tool installed in the helper folder (`<app data>/.dependencies`), never
// through the search path or a folder the page names.
struct HelperProgram {
  std::string_view scope_name;
  std::string_view file_name;
};
std::span<const HelperProgram> helper_programs();

// The folder the helper programs are installed in.
std::filesystem::path helper_folder(const std::filesystem::path& app_data);

// The program a scope name starts, or the refusal.
Result<std::filesystem::path> resolve_helper(std::string_view scope_name, const std::filesystem::path& helper_folder);

// Whether a variable of the program's own environment or of the page's may reach a helper:
// the dynamic loader's variables (LD_PRELOAD, LD_LIBRARY_PATH...) and the like never do.
bool helper_may_inherit(std::string_view variable);

// The files module writes anything but the helper programs themselves: a write, copy or
// rename onto a helper, its folder or a folder above it is refused (only a download
// installs them). The error is the refusal.
Result<void> check_write_destination(const std::filesystem::path& path, const std::filesystem::path& helper_folder);

// Whether the HTTP module may send a request to `url`: https on a site of the issue
// tracker's cloud domain ("<site>.atlassian.net"), any path.
bool http_scope_allows(std::string_view url);

// Whether `url` lies on one of the origins ("scheme://host[:port]", separated by blanks or
// commas) that the configuration's `http_scope_extra_origins` names: local stand-ins for the
// tracker in tests. Such an origin may be plain http.
bool http_scope_names_origin(std::string_view url, std::string_view extra_origins);

// The files scope admits every path, hidden folders included; paths must be absolute so
// they never depend on the program's working folder. The error is the refusal.
Result<void> check_file_path(std::string_view path);

// The window operations the interface may not use.
bool is_refused_window_operation(std::string_view operation);
// Every window operation the page may not perform.
std::span<const std::string_view> refused_window_operations();

// The open operation: web and mail addresses, existing files and folders, never an
// executable file. The error is the refusal.
Result<void> check_open_target(std::string_view target);

// The error text of a refused window operation.
std::string not_allowed_text(std::string_view module, std::string_view operation);

}  // namespace kestrafin::shell
