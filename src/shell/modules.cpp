/*
 * Binds the operations a page can call to native code: files, paths, system facts, HTTP, child
 * processes, windows, dialogs, the clipboard and file watches. build_module_host fills in absent
 * services, then has the add_ functions register handlers on one host, naming the thread for each.
 * A handler checks what it needs, does the work and answers with JSON. Malformed arguments are
 * thrown as ModuleArgError, while failed work is either returned as Outcome::failure or thrown as
 * std::runtime_error. Handlers hold shared pointers to the services, so spawn and kill, or watch
 * and unwatch, work on the same object.
 */
#include "shell/modules.hpp"

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

#include "core/files.hpp"
#include "core/text.hpp"
#include "net/http.hpp"
#include "protocol/events.gen.hpp"
#include "protocol/shell.gen.hpp"
#include "shell/scopes.hpp"

namespace kestrafin::shell {
namespace fs = std::filesystem;

namespace {

using RunOn = ModuleHost::RunOn;
namespace op = shell_op;

// Throws instead of returning an error so that handlers can use the result inline. The path that
// comes back is the text as given, neither normalized nor resolved through links.
fs::path checked_path(const std::string& text) {
  if (auto checked = check_file_path(text); !checked) throw ModuleArgError(checked.error().message);
  return fs::path(text);
}

// A path the operation writes to: never one of the helper programs.
fs::path checked_destination(const ModuleContext& context, const std::string& text) {
  // The two checks fail differently: a path that is malformed counts as a bad argument, while a
  // refused destination is a run-time failure with the check's own message.
  auto path = checked_path(text);
  if (auto checked = check_write_destination(path, helper_folder(context.app.paths().app_roaming_data)); !checked) {
    throw std::runtime_error(checked.error().message);
  }
  return path;
}

std::string read_whole_file(const fs::path& path) {
  // Lifts read_file's size limit explicitly; the whole content is then held in memory at once.
  auto bytes = read_file(path, {.max_bytes = no_size_limit});
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  // The string sits inside the result object, so without the move this return would copy the whole
  // file.
  return std::move(*bytes);
}

// Both modes create a missing file but not a missing folder. Without append, old content is gone
// as soon as the file opens, so a write that fails later leaves a shortened file.
void write_whole_file(const fs::path& path, const std::string& bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers, so a full disk may show up only at the flush. Left to the destructor, that
  // error would be lost and the page would be told the write succeeded.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string bytes_from_json(const Json& value) {
  if (!value.is_array()) throw ModuleArgError("`bytes` must be a list of byte values");
  std::string bytes;
  bytes.reserve(value.size());
  for (const auto& item : value) {
    // The type test turns away negative numbers, fractions and texts before get reads the value.
    // The range test then makes 256 an error instead of letting the cast wrap it to 0. The list
    // [72, 105] becomes the two bytes "Hi".
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
      throw ModuleArgError("`bytes` must be a list of byte values");
    }
    bytes.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return bytes;
}

// The error_code forms of the filesystem calls do not throw, so a handler passes their code here
// to turn a failure into an exception with the system's message.
void check(const std::error_code& error, const std::string& what) {
  if (error) throw std::runtime_error(what + ": " + error.message());
}

// Disk access can block for long, so these handlers are all bound to the worker, not the UI
// thread.
void add_fs(ModuleHost& host) {
  host.bind<op::FsExists>(RunOn::Worker, [](ModuleContext&, const op::FsExists::Args& args) -> Outcome {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still exists here.
    // The error code is only there to stop a throw: a status that cannot be read answers false.
    return Json(fs::exists(fs::symlink_status(checked_path(args.path), error)));
  });
  host.bind<op::FsReadTextFile>(RunOn::Worker, [](ModuleContext&, const op::FsReadTextFile::Args& args) -> Outcome {
    auto path = checked_path(args.path);
    auto text = read_whole_file(path);
    // A JSON string has to be UTF-8, so other content is refused whole instead of being altered.
    // FsReadFile returns such bytes as numbers.
    if (!is_valid_utf8(text)) return Outcome::failure(path.string() + " is not valid UTF-8 text");
    return Json(text);
  });
  host.bind<op::FsReadFile>(RunOn::Worker, [](ModuleContext&, const op::FsReadFile::Args& args) -> Outcome {
    auto bytes = read_whole_file(checked_path(args.path));
    Json values = Json::array();
    // The unsigned type matters: where char is signed, a byte 0xFF would otherwise reach the page
    // as -1 instead of 255.
    for (unsigned char byte : bytes) values.push_back(byte);
    return values;
  });
  host.bind<op::FsReadDir>(RunOn::Worker, [](ModuleContext&, const op::FsReadDir::Args& args) -> Outcome {
    auto folder = checked_path(args.path);
    std::error_code error;
    Json entries = Json::array();
    // Opening the folder and stepping through it share one error code. A failure in either ends
    // the loop, and the check after it throws, so a partly read listing is not returned. Entries
    // come in whatever order the system gives.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      // Each entry has its own code, so one that vanishes during the listing reads as false flags
      // without ending the loop. The first two tests follow links: a link to a folder has both
      // isDirectory and isSymlink set.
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
  host.bind<op::FsCreateDir>(RunOn::Worker, [](ModuleContext&, const op::FsCreateDir::Args& args) -> Outcome {
    auto folder = checked_path(args.path);
    std::error_code error;
    // The recursive form also makes missing parents and accepts a folder that is already there.
    // The plain form returns false without an error in that case, which is turned into a failure
    // here; a missing parent does set the error and is reported by the check below.
    if (args.recursive.value_or(false)) {
      fs::create_directories(folder, error);
    } else if (!fs::create_directory(folder, error) && !error) {
      return Outcome::failure("cannot create the folder " + folder.string() + ": it exists");
    }
    check(error, "cannot create the folder " + folder.string());
    return nullptr;
  });
  host.bind<op::FsRemoveDir>(RunOn::Worker, [](ModuleContext&, const op::FsRemoveDir::Args& args) -> Outcome {
    auto folder = checked_path(args.path);
    std::error_code error;
    // Judges the path itself and not what it links to, so a link to a folder is refused, as is a
    // missing path.
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
      return Outcome::failure("cannot remove " + folder.string() + ": not a folder");
    }
    if (args.recursive.value_or(false)) {
      fs::remove_all(folder, error);
    } else {
      // Removes an empty folder only; for one with content the system's error reaches the check
      // below.
      fs::remove(folder, error);
    }
    check(error, "cannot remove the folder " + folder.string());
    return nullptr;
  });
  host.bind<op::FsCopyFile>(RunOn::Worker, [](ModuleContext& context, const op::FsCopyFile::Args& args) -> Outcome {
    auto source = checked_path(args.source);
    auto destination = checked_destination(context, args.destination);
    std::error_code error;
    // An existing destination file is replaced; without this option it would make the copy fail.
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    check(error, "cannot copy " + source.string() + " to " + destination.string());
    return nullptr;
  });
  host.bind<op::FsRemoveFile>(RunOn::Worker, [](ModuleContext&, const op::FsRemoveFile::Args& args) -> Outcome {
    auto path = checked_path(args.path);
    std::error_code error;
    // fs::remove would also delete an empty folder, so folders are turned away first. A link to a
    // folder is not one by this test, and removing it leaves the target alone.
    if (fs::is_directory(fs::symlink_status(path, error))) {
      return Outcome::failure("cannot remove " + path.string() + ": it is a folder");
    }
    // fs::remove reports a missing path as false with no error, so that case needs its own
    // failure; real errors go on to the check.
    if (!fs::remove(path, error) && !error) return Outcome::failure("cannot remove " + path.string() + ": not found");
    check(error, "cannot remove " + path.string());
    return nullptr;
  });
  host.bind<op::FsRename>(RunOn::Worker, [](ModuleContext& context, const op::FsRename::Args& args) -> Outcome {
    auto from = checked_path(args.oldPath);
    auto to = checked_destination(context, args.newPath);
    std::error_code error;
    // An existing destination file is replaced in one step. A rename cannot cross file systems,
    // and such a move comes back as an error, not as a copy.
    fs::rename(from, to, error);
    check(error, "cannot rename " + from.string() + " to " + to.string());
    return nullptr;
  });
  host.bind<op::FsWriteFile>(RunOn::Worker, [](ModuleContext& context, const op::FsWriteFile::Args& args) -> Outcome {
    auto path = checked_destination(context, args.path);
    std::string bytes;
    // Text wins when both are given. An empty text still counts as given and, without append,
    // leaves an empty file.
    if (args.text) {
      bytes = *args.text;
    } else if (args.bytes) {
      bytes = bytes_from_json(*args.bytes);
    } else {
      throw ModuleArgError("missing required key text or bytes");
    }
    write_whole_file(path, bytes, args.append.value_or(false));
    return nullptr;
  });
}

// Linux file names are plain bytes while JSON needs UTF-8, so paths pass through utf8_lossy on
// their way to the page.
std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

// Path operations here work on text or on folders the app already knows and do not touch the disk,
// so they can run on the UI thread.
void add_path_os_app(ModuleHost& host) {
  host.bind<op::PathJoin>(RunOn::UiThread, [](ModuleContext&, const op::PathJoin::Args& args) -> Outcome {
    fs::path joined;
    // An absolute part discards what came before it: "a" and "/b" give "/b". The normalizing
    // afterwards is purely textual, so "a" and "../b" give "b" even if a is a link. With no parts
    // the answer is an empty text.
    for (const auto& part : args.parts.value_or(std::vector<std::string>{})) joined /= part;
    return Json(path_text(joined.lexically_normal()));
  });
  host.bind<op::PathDirname>(RunOn::UiThread, [](ModuleContext&, const op::PathDirname::Args& args) -> Outcome {
    fs::path path(args.path);
    if (path.has_filename() == false) path = path.parent_path();  // "a/b/" names the folder b
    // "a" has no parent part, and the root is its own parent; both fail here. For "a/b/" the line
    // above leaves "a/b", so the answer is "a".
    if (!path.has_parent_path() || path.parent_path() == path) return Outcome::failure("the path has no parent folder");
    return Json(path_text(path.parent_path()));
  });
  host.bind<op::PathExtname>(RunOn::UiThread, [](ModuleContext&, const op::PathExtname::Args& args) -> Outcome {
    auto extension = fs::path(args.path).extension().string();
    // The dot is part of what extension() returns, so "x.tar.gz" gives "gz". A name such as
    // ".profile" has no extension by the library's rules and fails, which also keeps substr(1) off
    // an empty text.
    if (extension.empty()) return Outcome::failure("the path has no extension");
    return Json(utf8_lossy(extension.substr(1)));
  });
  host.bind<op::PathBasename>(RunOn::UiThread, [](ModuleContext&, const op::PathBasename::Args& args) -> Outcome {
    return Json(path_text(fs::path(args.path).filename()));
  });
  host.bind<op::PathAppDataDir>(RunOn::UiThread, [](ModuleContext& context, const auto&) -> Outcome {
    return Json(path_text(context.app.paths().app_roaming_data));
  });
  host.bind<op::PathAppCacheDir>(RunOn::UiThread, [](ModuleContext& context, const auto&) -> Outcome {
    return Json(path_text(context.app.paths().app_cache));
  });
  host.bind<op::PathHomeDir>(RunOn::UiThread, [](ModuleContext& context, const auto&) -> Outcome {
    return Json(path_text(context.app.paths().home));
  });

  // `pick` returns a pointer into the local `names`, so the text must be copied into a string
  // before the lambda returns. If uname fails, the page gets an empty text, not an error.
  auto uname_field = [](auto pick) {
    struct utsname names {};
    return uname(&names) == 0 ? std::string(pick(names)) : std::string();
  };
  host.bind<op::OsArch>(RunOn::UiThread, [uname_field](ModuleContext&, const auto&) -> Outcome {
    return Json(uname_field([](const utsname& n) { return n.machine; }));
  });
  host.bind<op::OsType>(RunOn::UiThread, [](ModuleContext&, const auto&) -> Outcome { return Json("Linux"); });
  host.bind<op::OsPlatform>(RunOn::UiThread, [](ModuleContext&, const auto&) -> Outcome { return Json("linux"); });
  // Answers the kernel release, not the distribution's version; the reports in menu.cpp take that
  // one from os-release.
  host.bind<op::OsVersion>(RunOn::UiThread, [uname_field](ModuleContext&, const auto&) -> Outcome {
    return Json(uname_field([](const utsname& n) { return n.release; }));
  });

  host.bind<op::AppGetVersion>(RunOn::UiThread, [](ModuleContext& context, const auto&) -> Outcome {
    return Json(context.app.config().text("app_version"));
  });
  host.bind<op::AppGetName>(RunOn::UiThread, [](ModuleContext&, const auto&) -> Outcome { return Json("Kestrafin"); });

  host.bind<op::EventEmit>(RunOn::UiThread, [](ModuleContext& context, const op::EventEmit::Args& args) -> Outcome {
    if (args.event.empty()) throw ModuleArgError("the event name is empty");
    // An absent payload is sent as null, so listeners still receive the event.
    context.app.emit(args.event, args.payload.value_or(Json(nullptr)));
    return nullptr;
  });
}

// Through the program's HTTP client, like every other outside request. No redirect is
// followed: the next address could leave the scope that admitted this one.
Outcome http_fetch(ModuleContext& context, const op::HttpFetch::Args& args) {
  const auto& url = args.url;
  const auto& config = context.app.config();
  // A named origin (a local stand-in for the tracker) may be plain http; every other
  // address must pass the https scope.
  const bool named =
      config.has("http_scope_extra_origins") && http_scope_names_origin(url, config.text("http_scope_extra_origins"));
  if (!named && !http_scope_allows(url)) return Outcome::failure("url not allowed on the configured scope: " + url);
  net::Request request;
  request.method = args.method.value_or("GET");
  request.url = url;
  if (args.headers) {
    for (const auto& [name, value] : *args.headers) {
      // Name and value are joined so that one search covers both. A line break in either would end
      // the header early and let the rest be read as another header of the request.
      if ((name + value).find_first_of("\r\n") != std::string::npos)
        throw ModuleArgError("a header holds a line break");
      request.headers.add(name, value);
    }
  }
  if (args.body) request.body = *args.body;
  // One figure sets both the connect timeout and the client's general timeout; a page that passes
  // none gets 30000 ms, or 30 seconds. The send below blocks, which is why this handler is bound
  // to the worker.
  const std::chrono::milliseconds timeout(args.timeoutMs.value_or(30000));
  net::Client client({.connect_timeout = timeout, .timeout = timeout, .redirects = {.mode = net::RedirectMode::none}});
  auto response = client.send(request);
  if (!response) return Outcome::failure("the request failed: " + response.error().message);
  Json headers = Json::object();
  for (const auto& [name, value] : response->headers.entries()) {
    // Header names ignore case, so they are lowered to give the page one spelling to look up. If a
    // name occurs twice, the later value replaces the earlier one. The cast to unsigned char is
    // needed because tolower is undefined for negative values.
    std::string lowered = name;
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lowered] = utf8_lossy(value);
  }
  return Json{{"url", url},
              {"status", response->status},
              {"ok", response->success()},
              {"headers", std::move(headers)},
              {"body", utf8_lossy(response->body)}};
}

// Shell.spawn and Shell.execute name the helper the same way: only the tool installed in
// the helper folder, which is also where it runs, whatever `cwd` the page passes.
template <class Args>
ChildSpec child_spec(const AppHandle& app, const Args& args) {
  auto program = resolve_helper(args.program, helper_folder(app.paths().app_roaming_data));
  if (!program) throw ModuleArgError(program.error().message);
  ChildSpec spec;
  spec.program = std::move(*program);
  spec.working_folder = spec.program.parent_path();
  spec.arguments = args.args.value_or(std::vector<std::string>{});
  if (args.env) {
    for (const auto& [name, value] : *args.env) {
      // The environment holds entries as NAME=value. A name "A=B" with the value "c" would become
      // "A=B=c" and be read as A, a different name from the one helper_may_inherit is asked about
      // below.
      if (name.empty() || name.find('=') != std::string::npos) {
        throw ModuleArgError("`env` must map variable names to texts");
      }
      // One refused name rejects the whole call before a child is started; the variable is not
      // silently dropped.
      if (!helper_may_inherit(name)) throw ModuleArgError("`env` may not set " + name);
      spec.extra_environment[name] = value;
    }
  }
  return spec;
}

// Keeps the `code` and `signal` keys present, with null for a value the child did not give.
Json optional_number(std::optional<int> value) { return value ? Json(*value) : Json(nullptr); }

void add_shell(ModuleHost& host, const ShellServices& services) {
  // The lambdas copy this pointer, so they share one set of children and do not depend on
  // `services` after this function returns.
  auto children = services.children;
  host.bind<op::ShellSpawn>(
      RunOn::UiThread, [children](ModuleContext& context, const op::ShellSpawn::Args& args) -> Outcome {
        auto spec = child_spec(context.app, args);
        // Output arrives after the handler has returned, so the app, window and channel are
        // captured by value and not through `context`. The page picks eventId itself and can
        // listen on the channel before it asks for the spawn; only the window that asked is sent
        // the output.
        auto send = [app = context.app, window = context.window, channel = events::child_output(args.eventId)](
                        const char* kind, Json payload) {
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
  host.bind<op::ShellExecute>(RunOn::Worker,
                              [children](ModuleContext& context, const op::ShellExecute::Args& args) -> Outcome {
                                // The call gives back the exit values and the collected output
                                // together, so it has to wait for the helper to end; hence the
                                // worker, where ShellSpawn uses the UI thread.
                                auto output = children->execute(child_spec(context.app, args));
                                return Json{{"code", optional_number(output.code)},
                                            {"signal", optional_number(output.signal)},
                                            {"stdout", utf8_lossy(output.standard_output)},
                                            {"stderr", utf8_lossy(output.standard_error)}};
                              });
  host.bind<op::ShellWrite>(RunOn::UiThread, [children](ModuleContext&, const op::ShellWrite::Args& args) -> Outcome {
    children->write(static_cast<pid_t>(args.pid), args.data);
    return nullptr;
  });
  host.bind<op::ShellKill>(RunOn::UiThread, [children](ModuleContext&, const op::ShellKill::Args& args) -> Outcome {
    children->kill(static_cast<pid_t>(args.pid));
    return nullptr;
  });
  auto open = services.open_target;
  host.bind<op::ShellOpen>(RunOn::Worker, [open](ModuleContext&, const op::ShellOpen::Args& args) -> Outcome {
    // The target is judged before the opener sees it, and a refused one answers with the check's
    // message.
    if (auto checked = check_open_target(args.target); !checked) return Outcome::failure(checked.error().message);
    if (auto opened = open(args.target); !opened)
      return Outcome::failure("cannot open " + args.target + ": " + opened.error().message);
    return nullptr;
  });
}

// Ends with the separator so that cutting off this prefix leaves the bare operation name, and a
// module whose name merely starts with Window does not match.
constexpr std::string_view window_module = "module:Window|";

// Every window operation of the table: the refused ones answer with the not-allowed error
// and never reach the window; the others go to the native window by their name.
void add_window(ModuleHost& host, const std::shared_ptr<NativeHost>& native) {
  op::for_each_operation([&]<class Op>() {
    if constexpr (Op::refused) {
      // Takes the part after the first '|'. Without one, find gives npos, and npos + 1 wraps to 0,
      // so the whole command would be the name.
      auto name = Op::command.substr(Op::command.find('|') + 1);
      host.bind<Op>(RunOn::UiThread, [name](ModuleContext&, const auto&) -> Outcome {
        return Outcome::failure(not_allowed_text("window", name));
      });
    } else if (Op::command.starts_with(window_module)) {
      auto name = Op::command.substr(window_module.size());
      host.bind<Op>(RunOn::UiThread,
                    [native, name](ModuleContext&, const auto&) { return native->window_operation(name); });
    }
  });
}

// The dialog's filters: a list of {name, extensions}, read with the arguments' own rules.
std::vector<DialogFilter> dialog_filters(std::string_view command, const std::optional<Json>& given) {
  std::vector<DialogFilter> filters;
  if (!given) return filters;
  if (!given->is_array()) throw ModuleArgError("`filters` must be a list of {name, extensions}");
  for (const auto& entry : *given) {
    DialogFilter filter;
    std::optional<std::string> name;
    // The decoders fill their last argument and return a text only on error, so the first bad
    // entry rejects the whole dialog. An entry {"extensions": ["json"]} has no name and is shown
    // as "Files".
    if (auto error = decode_opt_text(entry, command, "name", name)) throw ModuleArgError(*error);
    if (auto error = decode_texts(entry, command, "extensions", filter.extensions)) throw ModuleArgError(*error);
    filter.name = name.value_or("Files");
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Message, ask and confirm share this handler and differ only in the name cut from Op::command,
// which tells the native side which one to show.
template <class Op>
void bind_message_dialog(ModuleHost& host, const std::shared_ptr<NativeHost>& native) {
  auto name = Op::command.substr(Op::command.find('|') + 1);
  host.bind<Op>(RunOn::UiThread, [native, name](ModuleContext&, const typename Op::Args& args) {
    auto kind = args.type.value_or("info");
    // A missing type has already become info; another text is rejected before a dialog opens.
    if (kind != "info" && kind != "warning" && kind != "error") {
      throw ModuleArgError("`type` must be info, warning or error");
    }
    return native->message_dialog(name, MessageDialogRequest{args.message, args.title, kind});
  });
}

void add_native(ModuleHost& host, const std::shared_ptr<NativeHost>& native) {
  add_window(host, native);
  host.bind<op::DialogOpen>(RunOn::UiThread, [native](ModuleContext&, const op::DialogOpen::Args& args) {
    // The fields are filled by position, so their order must match FileDialogRequest. The first
    // tells saving from opening, and the last two, multiple and directory, are fixed to false for
    // a save.
    FileDialogRequest request{false,
                              args.title,
                              args.defaultPath,
                              dialog_filters(op::DialogOpen::command, args.filters),
                              args.multiple.value_or(false),
                              args.directory.value_or(false)};
    return native->file_dialog(request);
  });
  host.bind<op::DialogSave>(RunOn::UiThread, [native](ModuleContext&, const op::DialogSave::Args& args) {
    FileDialogRequest request{
        true, args.title, args.defaultPath, dialog_filters(op::DialogSave::command, args.filters), false, false};
    return native->file_dialog(request);
  });
  bind_message_dialog<op::DialogMessage>(host, native);
  bind_message_dialog<op::DialogAsk>(host, native);
  bind_message_dialog<op::DialogConfirm>(host, native);
  host.bind<op::ClipboardWriteText>(RunOn::UiThread,
                                    [native](ModuleContext&, const op::ClipboardWriteText::Args& args) -> Outcome {
                                      native->write_clipboard(args.text);
                                      return nullptr;
                                    });
  host.bind<op::ClipboardReadText>(RunOn::UiThread, [native](ModuleContext&, const auto&) -> Outcome {
    auto text = native->read_clipboard();
    // A clipboard without text answers null, which the page can tell from an empty text.
    return text ? Json(*text) : Json(nullptr);
  });
  host.bind<op::MenuAccelerator>(RunOn::UiThread,
                                 [native](ModuleContext&, const op::MenuAccelerator::Args& args) -> Outcome {
                                   // These are the two ids that have an accelerator in menu_bar; a
                                   // shortcut added there has to be admitted here too.
                                   if (args.id != "new" && args.id != "open") {
                                     throw ModuleArgError("no menu item has a shortcut with the id " + args.id);
                                   }
                                   native->choose_menu_item(args.id);
                                   return nullptr;
                                 });
  host.bind<op::ProcessRelaunch>(RunOn::UiThread, [native](ModuleContext&, const auto&) -> Outcome {
    native->relaunch();
    return nullptr;
  });
  host.bind<op::ProcessExit>(RunOn::UiThread, [native](ModuleContext&, const op::ProcessExit::Args& args) -> Outcome {
    native->exit(static_cast<int>(args.code.value_or(0)));
    return nullptr;
  });
}

// The watch options: {recursive, delayMs}, both optional.
WatchOptions watch_options(const std::optional<Json>& given) {
  WatchOptions options;
  if (!given) return options;
  constexpr auto command = op::FsWatchWatch::command;
  if (!given->is_object()) throw ModuleArgError("`options` must be an object of recursive and delayMs");
  std::optional<bool> recursive;
  std::optional<std::uint64_t> delay;
  if (auto error = decode_opt_bool(*given, command, "recursive", recursive)) throw ModuleArgError(*error);
  if (auto error = decode_opt_u64(*given, command, "delayMs", delay)) throw ModuleArgError(*error);
  // Absent values differ: recursive becomes false here, while a missing delay keeps the default of
  // WatchOptions. {"delayMs": 200} therefore means not recursive with 200 ms.
  options.recursive = recursive.value_or(false);
  if (delay) options.delay = std::chrono::milliseconds(*delay);
  return options;
}

void add_fs_watch(ModuleHost& host, const std::shared_ptr<FileWatchPlugin>& watches) {
  host.bind<op::FsWatchWatch>(
      RunOn::UiThread, [watches](ModuleContext& context, const op::FsWatchWatch::Args& args) -> Outcome {
        std::vector<fs::path> paths;
        // All paths are checked before the watch starts, so one bad path leaves nothing half
        // registered.
        for (const auto& text : args.paths) paths.push_back(checked_path(text));
        if (paths.empty()) throw ModuleArgError("missing required key paths");
        auto options = watch_options(args.options);
        // Changes are reported after this handler has returned, so the callback owns copies of the
        // app, window and event name. The event name is built from the page's id, the same id
        // FsWatchUnwatch takes.
        watches->watch(
            args.id, paths, options,
            [app = context.app, window = context.window, event = events::watch_changes(args.id)](
                const std::vector<std::string>& changed) { app.emit_to(window, event, watch_batch_payload(changed)); });
        return nullptr;
      });
  host.bind<op::FsWatchUnwatch>(RunOn::UiThread,
                                [watches](ModuleContext&, const op::FsWatchUnwatch::Args& args) -> Outcome {
                                  watches->unwatch(args.id);
                                  return nullptr;
                                });
}

}  // namespace

std::shared_ptr<ModuleHost> build_module_host(ShellServices services) {
  // The defaults must be in place before the add_ functions run, because the handlers copy these
  // pointers when they are bound. A caller can pass its own services to replace them.
  if (!services.children) services.children = std::make_shared<ChildProcesses>();
  if (!services.watches) services.watches = std::make_shared<FileWatchPlugin>();
  if (!services.open_target) services.open_target = open_with_default_program;
  auto host = std::make_shared<ModuleHost>();
  add_fs(*host);
  add_path_os_app(*host);
  host->bind<op::HttpFetch>(RunOn::Worker, http_fetch);
  add_shell(*host, services);
  // The native host has no default: without one, the window, dialog, clipboard, menu and process
  // operations are not bound by this function.
  if (services.native) add_native(*host, services.native);
  add_fs_watch(*host, services.watches);
  return host;
}

}  // namespace kestrafin::shell
