#include "shell/modules.hpp"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.hpp"
#include "shell/scopes.hpp"

namespace kestrafin::shell {
namespace fs = std::filesystem;

namespace {

using RunOn = ModuleHost::RunOn;

fs::path path_arg(const Json& args, std::string_view key = "path") {
  auto text = text_arg(args, key);
  if (auto refusal = check_file_path(text)) throw ModuleArgError(*refusal);
  return fs::path(text);
}

std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes.str();
}

void write_whole_file(const fs::path& path, const std::string& bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string bytes_from_json(const Json& value) {
  if (!value.is_array()) throw ModuleArgError("`bytes` must be a list of byte values");
  std::string bytes;
  bytes.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
      throw ModuleArgError("`bytes` must be a list of byte values");
    }
    bytes.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return bytes;
}

void check(const std::error_code& error, const std::string& what) {
  if (error) throw std::runtime_error(what + ": " + error.message());
}

void add_fs(ModuleHost& host) {
  host.add("module:Fs|exists", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    std::error_code error;
    return Json(fs::exists(fs::symlink_status(path_arg(args), error)));
  });
  host.add("module:Fs|readTextFile", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto path = path_arg(args);
    auto text = read_whole_file(path);
    if (!is_valid_utf8(text)) return Outcome::failure(path.string() + " is not valid UTF-8 text");
    return Json(text);
  });
  host.add("module:Fs|readFile", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto bytes = read_whole_file(path_arg(args));
    Json values = Json::array();
    for (unsigned char byte : bytes) values.push_back(byte);
    return values;
  });
  host.add("module:Fs|readDir", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto folder = path_arg(args);
    std::error_code error;
    Json entries = Json::array();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      entries.push_back({{"name", utf8_lossy(it->path().filename().string())},
                         {"path", utf8_lossy(it->path().string())},
                         {"isDirectory", it->is_directory(ignored)},
                         {"isFile", it->is_regular_file(ignored)},
                         {"isSymlink", it->is_symlink(ignored)}});
    }
    check(error, "cannot read the folder " + folder.string());
    return entries;
  });
  host.add("module:Fs|createDir", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto folder = path_arg(args);
    std::error_code error;
    if (bool_arg(args, "recursive", false)) {
      fs::create_directories(folder, error);
    } else if (!fs::create_directory(folder, error) && !error) {
      return Outcome::failure("cannot create the folder " + folder.string() + ": it exists");
    }
    check(error, "cannot create the folder " + folder.string());
    return nullptr;
  });
  host.add("module:Fs|removeDir", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto folder = path_arg(args);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
      return Outcome::failure("cannot remove " + folder.string() + ": not a folder");
    }
    if (bool_arg(args, "recursive", false)) {
      fs::remove_all(folder, error);
    } else {
      fs::remove(folder, error);
    }
    check(error, "cannot remove the folder " + folder.string());
    return nullptr;
  });
  host.add("module:Fs|copyFile", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto source = path_arg(args, "source");
    auto destination = path_arg(args, "destination");
    std::error_code error;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    check(error, "cannot copy " + source.string() + " to " + destination.string());
    return nullptr;
  });
  host.add("module:Fs|removeFile", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto path = path_arg(args);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
      return Outcome::failure("cannot remove " + path.string() + ": it is a folder");
    }
    if (!fs::remove(path, error) && !error) return Outcome::failure("cannot remove " + path.string() + ": not found");
    check(error, "cannot remove " + path.string());
    return nullptr;
  });
  host.add("module:Fs|rename", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto from = path_arg(args, "oldPath");
    auto to = path_arg(args, "newPath");
    std::error_code error;
    fs::rename(from, to, error);
    check(error, "cannot rename " + from.string() + " to " + to.string());
    return nullptr;
  });
  host.add("module:Fs|writeFile", RunOn::Worker, [](ModuleContext&, const Json& args) -> Outcome {
    auto path = path_arg(args);
    std::string bytes;
    if (auto text = optional_text_arg(args, "text")) {
      bytes = std::move(*text);
    } else if (args.contains("bytes")) {
      bytes = bytes_from_json(args["bytes"]);
    } else {
      throw ModuleArgError("missing required key text or bytes");
    }
    write_whole_file(path, bytes, bool_arg(args, "append", false));
    return nullptr;
  });
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

void add_path_os_app(ModuleHost& host) {
  host.add("module:Path|join", RunOn::UiThread, [](ModuleContext&, const Json& args) -> Outcome {
    fs::path joined;
    for (const auto& part : texts_arg(args, "parts")) joined /= part;
    return Json(path_text(joined.lexically_normal()));
  });
  host.add("module:Path|dirname", RunOn::UiThread, [](ModuleContext&, const Json& args) -> Outcome {
    fs::path path(text_arg(args, "path"));
    if (path.has_filename() == false) path = path.parent_path();  // "a/b/" names the folder b
    if (!path.has_parent_path() || path.parent_path() == path) return Outcome::failure("the path has no parent folder");
    return Json(path_text(path.parent_path()));
  });
  host.add("module:Path|extname", RunOn::UiThread, [](ModuleContext&, const Json& args) -> Outcome {
    auto extension = fs::path(text_arg(args, "path")).extension().string();
    if (extension.empty()) return Outcome::failure("the path has no extension");
    return Json(utf8_lossy(extension.substr(1)));
  });
  host.add("module:Path|basename", RunOn::UiThread, [](ModuleContext&, const Json& args) -> Outcome {
    return Json(path_text(fs::path(text_arg(args, "path")).filename()));
  });
  host.add("module:Path|appDataDir", RunOn::UiThread, [](ModuleContext& context, const Json&) -> Outcome {
    return Json(path_text(context.app.paths().app_roaming_data));
  });
  host.add("module:Path|appCacheDir", RunOn::UiThread, [](ModuleContext& context, const Json&) -> Outcome {
    return Json(path_text(context.app.paths().app_cache));
  });
  host.add("module:Path|homeDir", RunOn::UiThread,
           [](ModuleContext& context, const Json&) -> Outcome { return Json(path_text(context.app.paths().home)); });

  auto uname_field = [](auto pick) {
    struct utsname names {};
    return uname(&names) == 0 ? std::string(pick(names)) : std::string();
  };
  host.add("module:Os|arch", RunOn::UiThread, [uname_field](ModuleContext&, const Json&) -> Outcome {
    return Json(uname_field([](const utsname& n) { return n.machine; }));
  });
  host.add("module:Os|type", RunOn::UiThread, [](ModuleContext&, const Json&) -> Outcome { return Json("Linux"); });
  host.add("module:Os|platform", RunOn::UiThread, [](ModuleContext&, const Json&) -> Outcome { return Json("linux"); });
  host.add("module:Os|version", RunOn::UiThread, [uname_field](ModuleContext&, const Json&) -> Outcome {
    return Json(uname_field([](const utsname& n) { return n.release; }));
  });

  host.add("module:App|getVersion", RunOn::UiThread, [](ModuleContext& context, const Json&) -> Outcome {
    return Json(context.app.config().text("app_version"));
  });
  host.add("module:App|getName", RunOn::UiThread,
           [](ModuleContext&, const Json&) -> Outcome { return Json("Kestrafin"); });

  host.add("module:Event|emit", RunOn::UiThread, [](ModuleContext& context, const Json& args) -> Outcome {
    auto event = text_arg(args, "event");
    if (event.empty()) throw ModuleArgError("the event name is empty");
    context.app.emit(event, args.contains("payload") ? args["payload"] : Json(nullptr));
    return nullptr;
  });
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* target) {
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    value = trim_ascii(value);
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (*static_cast<Json*>(target))[name] = utf8_lossy(std::string(value));
  }
  return size * count;
}

Outcome http_fetch(ModuleContext&, const Json& args) {
  auto url = text_arg(args, "url");
  if (!http_scope_allows(url)) return Outcome::failure("url not allowed on the configured scope: " + url);
  auto method = optional_text_arg(args, "method").value_or("GET");
  auto body = optional_text_arg(args, "body");
  std::uint64_t timeout_ms = args.contains("timeoutMs") && args["timeoutMs"].is_number_unsigned()
                                 ? args["timeoutMs"].get<std::uint64_t>()
                                 : 30000;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Outcome::failure("cannot start an HTTP request");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (auto given = args.find("headers"); given != args.end() && given->is_object()) {
    for (const auto& [name, value] : given->items()) {
      if (!value.is_string()) throw ModuleArgError("header values must be texts");
      auto line = name + ": " + value.get<std::string>();
      if (line.find_first_of("\r\n") != std::string::npos) throw ModuleArgError("a header holds a line break");
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
  }
  std::string response_body;
  Json response_headers = Json::object();
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);  // a redirect could leave the scope
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response_body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response_headers);
  if (body) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  auto result = curl_easy_perform(curl.get());
  if (result != CURLE_OK) return Outcome::failure(std::string("the request failed: ") + curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return Json{{"url", url},
              {"status", status},
              {"ok", status >= 200 && status < 300},
              {"headers", response_headers},
              {"body", utf8_lossy(response_body)}};
}

ChildSpec child_spec(const Json& args) {
  auto program = resolve_helper(text_arg(args, "program"), optional_text_arg(args, "cwd").value_or(""));
  if (auto* refusal = std::get_if<std::string>(&program)) throw ModuleArgError(*refusal);
  ChildSpec spec;
  spec.program = std::get<fs::path>(program);
  spec.working_folder = spec.program.parent_path();
  spec.arguments = texts_arg(args, "args");
  if (auto env = args.find("env"); env != args.end() && env->is_object()) {
    for (const auto& [name, value] : env->items()) {
      if (!value.is_string() || name.empty() || name.find('=') != std::string::npos) {
        throw ModuleArgError("`env` must map variable names to texts");
      }
      spec.extra_environment[name] = value.get<std::string>();
    }
  }
  return spec;
}

Json optional_number(std::optional<int> value) { return value ? Json(*value) : Json(nullptr); }

void add_shell(ModuleHost& host, const ShellServices& services) {
  auto children = services.children;
  host.add("module:Shell|spawn", RunOn::UiThread, [children](ModuleContext& context, const Json& args) -> Outcome {
    auto spec = child_spec(args);
    auto channel = "kestrafin://child/" + std::to_string(unsigned_arg(args, "eventId"));
    auto send = [app = context.app, window = context.window, channel](const char* kind, Json payload) {
      app.emit_to(window, channel, Json{{"kind", kind}, {"payload", std::move(payload)}});
    };
    ChildEvents events{
        [send](std::string line) { send("Stdout", std::move(line)); },
        [send](std::string line) { send("Stderr", std::move(line)); },
        [send](std::optional<int> code, std::optional<int> signal) {
          send("Terminated", Json{{"code", optional_number(code)}, {"signal", optional_number(signal)}});
        },
    };
    return Json(children->spawn(spec, std::move(events)));
  });
  host.add("module:Shell|execute", RunOn::Worker, [children](ModuleContext&, const Json& args) -> Outcome {
    auto output = children->execute(child_spec(args));
    return Json{{"code", optional_number(output.code)},
                {"signal", optional_number(output.signal)},
                {"stdout", utf8_lossy(output.standard_output)},
                {"stderr", utf8_lossy(output.standard_error)}};
  });
  host.add("module:Shell|write", RunOn::UiThread, [children](ModuleContext&, const Json& args) -> Outcome {
    children->write(static_cast<pid_t>(unsigned_arg(args, "pid")), text_arg(args, "data"));
    return nullptr;
  });
  host.add("module:Shell|kill", RunOn::UiThread, [children](ModuleContext&, const Json& args) -> Outcome {
    children->kill(static_cast<pid_t>(unsigned_arg(args, "pid")));
    return nullptr;
  });
  auto open = services.open_target;
  host.add("module:Shell|open", RunOn::Worker, [open](ModuleContext&, const Json& args) -> Outcome {
    auto target = text_arg(args, "target");
    if (auto refusal = check_open_target(target)) return Outcome::failure(*refusal);
    if (auto error = open(target)) return Outcome::failure("cannot open " + target + ": " + *error);
    return nullptr;
  });
}

void add_native(ModuleHost& host, const std::shared_ptr<NativeHost>& native) {
  static constexpr std::string_view allowed_window_operations[] = {
      "show",      "hide",      "close", "setFocus",  "center",    "isMaximized", "isMinimized", "isFullscreen",
      "isVisible", "isFocused", "title", "innerSize", "outerSize", "scaleFactor", "theme"};
  for (auto operation : allowed_window_operations) {
    host.add("module:Window|" + std::string(operation), RunOn::UiThread,
             [native, operation](ModuleContext&, const Json& args) -> Outcome {
               return native->window_operation(operation, args);
             });
  }
  for (auto operation : refused_window_operations()) {
    host.add("module:Window|" + std::string(operation), RunOn::UiThread,
             [operation](ModuleContext&, const Json&) -> Outcome {
               return Outcome::failure(not_allowed_text("window", operation));
             });
  }
  for (auto operation : {"open", "save", "message", "ask", "confirm"}) {
    host.add("module:Dialog|" + std::string(operation), RunOn::UiThread,
             [native, operation](ModuleContext&, const Json& args) { return native->dialog(operation, args); });
  }
  for (auto operation : {"writeText", "readText"}) {
    host.add("module:Clipboard|" + std::string(operation), RunOn::UiThread,
             [native, operation](ModuleContext&, const Json& args) { return native->clipboard(operation, args); });
  }
  host.add("plugin:menu|accelerator", RunOn::UiThread, [native](ModuleContext&, const Json& args) -> Outcome {
    auto id = text_arg(args, "id");
    if (id != "new" && id != "open") throw ModuleArgError("no menu item has a shortcut with the id " + id);
    native->choose_menu_item(id);
    return nullptr;
  });
  host.add("module:Process|relaunch", RunOn::UiThread, [native](ModuleContext&, const Json&) -> Outcome {
    native->relaunch();
    return nullptr;
  });
  host.add("module:Process|exit", RunOn::UiThread, [native](ModuleContext&, const Json& args) -> Outcome {
    auto code = args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
    native->exit(code);
    return nullptr;
  });
}

void add_fs_watch(ModuleHost& host, const std::shared_ptr<FileWatchPlugin>& watches) {
  host.add("plugin:fs-watch|watch", RunOn::UiThread, [watches](ModuleContext& context, const Json& args) -> Outcome {
    auto id = unsigned_arg(args, "id");
    std::vector<fs::path> paths;
    for (const auto& text : texts_arg(args, "paths")) {
      if (auto refusal = check_file_path(text)) throw ModuleArgError(*refusal);
      paths.emplace_back(text);
    }
    if (paths.empty()) throw ModuleArgError("missing required key paths");
    WatchOptions options;
    if (auto given = args.find("options"); given != args.end() && given->is_object()) {
      options.recursive = bool_arg(*given, "recursive", false);
      if (given->contains("delayMs")) options.delay = std::chrono::milliseconds(unsigned_arg(*given, "delayMs"));
    }
    auto event = "watcher://debounced-event/" + std::to_string(id);
    watches->watch(id, paths, options,
                   [app = context.app, window = context.window, event](const std::vector<std::string>& changed) {
                     app.emit_to(window, event, watch_batch_payload(changed));
                   });
    return nullptr;
  });
  host.add("plugin:fs-watch|unwatch", RunOn::UiThread, [watches](ModuleContext&, const Json& args) -> Outcome {
    watches->unwatch(unsigned_arg(args, "id"));
    return nullptr;
  });
}

}  // namespace

std::shared_ptr<ModuleHost> build_module_host(ShellServices services) {
  if (!services.children) services.children = std::make_shared<ChildProcesses>();
  if (!services.watches) services.watches = std::make_shared<FileWatchPlugin>();
  if (!services.open_target) services.open_target = open_with_default_program;
  auto host = std::make_shared<ModuleHost>();
  add_fs(*host);
  add_path_os_app(*host);
  host->add("module:Http|fetch", RunOn::Worker, http_fetch);
  add_shell(*host, services);
  if (services.native) add_native(*host, services.native);
  add_fs_watch(*host, services.watches);
  return host;
}

}  // namespace kestrafin::shell
