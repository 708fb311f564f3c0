/*
 * Decides what requests from the interface may reach: helper programs by name, places to write,
 * web hosts, window operations and targets to open. The checks work on fixed tables and their
 * arguments and keep no state, so they can be called in any order. A check answers with a bool or
 * with a Result whose error is the text of the refusal; acting on that answer is up to the caller,
 * since nothing here performs the operation. The disk is consulted only to resolve links before a
 * write and to read a file's mode before it is opened.
 */
#include "shell/scopes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

#include "net/url.hpp"

namespace kestrafin::shell {
namespace {

// The array size must equal the number of rows: a spare entry would hold empty names, and
// resolve_helper would then turn the empty name into the helper folder itself.
constexpr std::array<HelperProgram, 4> helpers = {{
    {"recorder", "rmq-recorder"},
    {"cli", "rmq"},
    {"rmq-vector-db", "rmq-vector-db"},
    {"kestrafin-agent", "kestrafin-agent"},
}};

constexpr std::array<std::string_view, 24> refused_operations = {
    "requestUserAttention",
    "setResizable",
    "setTitle",
    "maximize",
    "unmaximize",
    "toggleMaximize",
    "minimize",
    "unminimize",
    "setDecorations",
    "setAlwaysOnTop",
    "setContentProtected",
    "setSize",
    "setMinSize",
    "setMaxSize",
    "setPosition",
    "setFullscreen",
    "setIcon",
    "setSkipTaskbar",
    "setCursorGrab",
    "setCursorVisible",
    "setCursorIcon",
    "setCursorPosition",
    "setIgnoreCursorEvents",
    "startDragging",
};

// The labels are views into `host`, whose text must outlive them. Empty ones are kept: "a..b"
// gives "a", "" and "b", and a trailing dot adds an empty last label.
std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> labels;
  while (true) {
    auto dot = host.find('.');
    labels.push_back(host.substr(0, dot));
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return labels;
}

// Changes only A to Z, whatever the locale, and leaves other bytes alone, so UTF-8 text stays
// valid.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

}  // namespace

std::span<const HelperProgram> helper_programs() { return helpers; }

std::filesystem::path helper_folder(const std::filesystem::path& app_data) { return app_data / ".dependencies"; }

Result<std::filesystem::path> resolve_helper(std::string_view scope_name, const std::filesystem::path& helper_folder) {
  auto it = std::find_if(helpers.begin(), helpers.end(),
                         [&](const HelperProgram& helper) { return helper.scope_name == scope_name; });
  if (it == helpers.end()) {
    return Error{"program not allowed on the configured shell scope: " + std::string(scope_name)};
  }
  return helper_folder / it->file_name;
}

bool helper_may_inherit(std::string_view variable) {
  // The loader's variables are matched as a family by their prefix, the other two by their full
  // name.
  return !variable.starts_with("LD_") && variable != "GCONV_PATH" && variable != "GLIBC_TUNABLES";
}

Result<void> check_write_destination(const std::filesystem::path& path, const std::filesystem::path& helper_folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Links on the way are resolved: a project can carry a link into the helper folder.
  fs::path target = fs::weakly_canonical(path, error);
  // When links cannot be resolved, the comparison falls back to the path with "." and ".." folded
  // away.
  if (error) target = path.lexically_normal();
  fs::path folder = fs::weakly_canonical(helper_folder, error);
  if (error) folder = helper_folder.lexically_normal();
  auto refused = [&] {
    return Error{"cannot write " + path.string() + ": the helper programs are installed by download only"};
  };
  // The folder itself or one above it: renaming a prepared folder into its place.
  auto relative = folder.lexically_relative(target);
  // The relative path leads from the target to the helper folder. With the folder at
  // /d/.dependencies, the target /d gives ".dependencies" and the folder itself gives ".", both
  // refused, while /d/other gives "../.dependencies" and goes on.
  if (!relative.empty() && *relative.begin() != "..") return refused();
  if (target.parent_path() == folder) {
    auto name = target.filename().string();
    if (std::any_of(helpers.begin(), helpers.end(), [&](const HelperProgram& h) { return h.file_name == name; }))
      return refused();
  }
  return {};
}

bool http_scope_allows(std::string_view url) {
  auto parsed = net::Url::parse(url);
  if (!parsed || parsed->scheme != "https") return false;
  auto host = lower(parsed->host);
  auto labels = labels_of(host);
  // <site>.atlassian.net: the tracker's own cloud domain and no other top-level domain,
  // which anyone could register.
  if (labels.size() < 3) return false;
  // The labels x, atlassian, net pass; one more label after net shifts the pair compared here, and
  // the host is refused.
  if (labels[labels.size() - 2] != "atlassian" || labels.back() != "net") return false;
  return std::none_of(labels.begin(), labels.end(), [](std::string_view label) { return label.empty(); });
}

bool http_scope_names_origin(std::string_view url, std::string_view extra_origins) {
  auto target = net::Url::parse(url);
  if (!target) return false;
  auto same = [&](const net::Url& origin) {
    // The path plays no part, but the port does: the same host on another port is another origin.
    return origin.scheme == target->scheme && lower(origin.host) == lower(target->host) && origin.port == target->port;
  };
  while (!extra_origins.empty()) {
    auto end = extra_origins.find_first_of(" ,");
    auto origin = extra_origins.substr(0, end);
    // The separator goes along with the piece, so each round shortens the list; ", " between two
    // origins leaves an empty piece, skipped below.
    extra_origins.remove_prefix(end == std::string_view::npos ? extra_origins.size() : end + 1);
    if (origin.empty()) continue;
    if (auto parts = net::Url::parse(origin); parts && same(*parts)) return true;
  }
  return false;
}

Result<void> check_file_path(std::string_view path) {
  if (path.empty()) return Error{"the path is empty"};
  // A C function would stop at the NUL and act on a shorter path than the one checked.
  if (path.find('\0') != std::string_view::npos) return Error{"the path holds a NUL character"};
  if (!std::filesystem::path(path).is_absolute()) return Error{"the path must be absolute: " + std::string(path)};
  return {};
}

std::span<const std::string_view> refused_window_operations() { return refused_operations; }

// The match is exact and case-sensitive; false means only that the name is not on the list, not
// that such an operation exists.
bool is_refused_window_operation(std::string_view operation) {
  return std::find(refused_operations.begin(), refused_operations.end(), operation) != refused_operations.end();
}

std::string not_allowed_text(std::string_view module, std::string_view operation) {
  return std::string(module) + "." + std::string(operation) + " not allowed";
}

Result<void> check_open_target(std::string_view target) {
  auto refused = [&](std::string_view why = "only web and mail addresses, files and folders") {
    return Error{"cannot open " + std::string(target) + ": " + std::string(why)};
  };
  if (target.empty() || target.find('\0') != std::string_view::npos) return refused();
  // The lowered copy only serves to recognise the scheme; the file lookup uses the target as
  // given, since file names are case-sensitive.
  auto lowered = lower(target);
  if (lowered.starts_with("mailto:")) return {};
  if (lowered.starts_with("http://") || lowered.starts_with("https://")) {
    if (!net::Url::parse(target)) return refused();
    return {};
  }
  if (!std::filesystem::path(target).is_absolute()) return refused();
  struct stat info {};
  if (::stat(std::string(target).c_str(), &info) != 0) return refused("not found");
  // Folders are accepted before the execute bits are tested, because on a folder those bits mean
  // permission to enter.
  if (S_ISDIR(info.st_mode)) return {};
  if (!S_ISREG(info.st_mode)) return refused();
  // stat follows links, so a link is judged by what it points to. One execute bit is enough: mode
  // 0644 passes, 0744 is refused.
  if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return refused("it is an executable file");
  return {};
}

}  // namespace kestrafin::shell
