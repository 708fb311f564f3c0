#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kestrafin::shell {

// The helper programs the interface may start, each by its scope name. The program's name
// resolves in the working folder the interface passes (where it installs the helpers),
// never through the search path.
struct HelperProgram {
  std::string_view scope_name;
  std::string_view file_name;
};
std::span<const HelperProgram> helper_programs();

// The program a scope name starts in `working_folder`, or the refusal's text.
std::variant<std::filesystem::path, std::string> resolve_helper(std::string_view scope_name,
                                                                std::string_view working_folder);

// Whether the HTTP module may send a request to `url`: https on a sub-domain of the issue
// tracker's cloud domain ("<site>.atlassian.<top-level domain>"), any path.
bool http_scope_allows(std::string_view url);

// The files scope admits every path, hidden folders included; paths must be absolute so
// they never depend on the program's working folder. Returns the refusal's text.
std::optional<std::string> check_file_path(std::string_view path);

// The window operations the interface may not use.
bool is_refused_window_operation(std::string_view operation);
// Every window operation the page may not perform.
std::span<const std::string_view> refused_window_operations();

// The open operation: web and mail addresses, existing files and folders, never an
// executable file. Returns the refusal's text.
std::optional<std::string> check_open_target(std::string_view target);

// The error text of a refused window operation.
std::string not_allowed_text(std::string_view module, std::string_view operation);

}  // namespace kestrafin::shell
