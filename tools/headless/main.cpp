// kestrafin-headless: drives the command dispatcher without a window, one JSON object a
// line, for scripts, integration tests and debugging a command.
//
//   stdin:  {"id": <any JSON>, "cmd": "<name>", "args": {...}}
//   stdout: {"id": <same>, "ok": true, "value": <JSON>}
//           {"id": <same>, "ok": false, "error": "<text>"}
//           {"event": "<name>", "payload": <JSON>}
//
// A line that is not a JSON object is answered with id null, as is a line nested deeper
// than 512 levels, longer than 64 MiB or holding an object of more than 10,000 members. At the end of input the
// driver waits for every pending reply, then exits 0.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/register_all.hpp"
#include "app/startup.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/ui_executor.hpp"
#include "request_line.hpp"

namespace {

using kestrafin::Json;

// Protocol lines go to the original standard output; anything else the back end prints
// there (diagnostic lines of command bodies) is moved to standard error, so every line a
// reader sees on standard output is one JSON object.
FILE* protocol_output = stdout;

void separate_protocol_output() {
  int protocol_fd = dup(STDOUT_FILENO);
  if (protocol_fd < 0) return;
  FILE* stream = fdopen(protocol_fd, "w");
  if (!stream) return;
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  protocol_output = stream;
}

// Writes the pieces as one line; a reply's text, which can be large, is never copied.
void write_line(std::initializer_list<std::string_view> pieces) {
  for (auto piece : pieces) std::fwrite(piece.data(), 1, piece.size(), protocol_output);
  std::fputc('\n', protocol_output);
  std::fflush(protocol_output);
}

void write_line(const std::string& line) { write_line({line}); }

std::string failure_line(const std::string& id_json, const std::string& text) {
  return "{\"id\":" + id_json + ",\"ok\":false,\"error\":" + kestrafin::to_json_text_lossy(Json(text)) + "}";
}

// A success line whose value is written in pieces: the line's head goes out with the
// first piece.
class LineSink final : public kestrafin::TextSink {
 public:
  explicit LineSink(const std::string& id_json) : id_json_(id_json) {}

  void write(std::string_view piece) override {
    start();
    std::fwrite(piece.data(), 1, piece.size(), protocol_output);
  }
  bool started() const { return started_; }
  void end() {
    start();
    write_line({"}"});
  }

 private:
  void start() {
    if (started_) return;
    started_ = true;
    for (std::string_view part :
         {std::string_view("{\"id\":"), std::string_view(id_json_), std::string_view(",\"ok\":true,\"value\":")})
      std::fwrite(part.data(), 1, part.size(), protocol_output);
  }

  const std::string& id_json_;
  bool started_ = false;
};

// The driver's one window: maps callback ids back to the request ids of the input.
class DriverWindow final : public kestrafin::Window {
 public:
  std::string_view label() const override { return "main"; }

  kestrafin::CallbackIds track(std::string id_json) {
    auto success = next_id_++;
    auto error = next_id_++;
    pending_.emplace(success, std::move(id_json));
    return {success, error};
  }

  void deliver_reply(const kestrafin::CallbackIds& ids, const kestrafin::Reply& reply) override {
    auto it = pending_.find(ids.success);
    if (it == pending_.end()) return;
    std::string id_json = std::move(it->second);
    pending_.erase(it);
    write_line(
        {"{\"id\":", id_json, reply.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":", reply.json_text, "}"});
  }

  // The text goes out as it is written, so a large reply never sits whole in memory. A
  // writer that fails before its first piece is answered as a failure by the caller; one
  // that fails after it has left a line that cannot be completed, so the driver ends.
  void deliver_written_reply(const kestrafin::CallbackIds& ids, const kestrafin::TextWriter& write) override {
    auto it = pending_.find(ids.success);
    if (it == pending_.end()) return;
    LineSink sink(it->second);
    try {
      write(sink);
    } catch (const std::exception& error) {
      if (!sink.started()) throw;
      std::fprintf(stderr, "kestrafin-headless: a reply failed while it was written: %s\n", error.what());
      std::fflush(protocol_output);
      _exit(70);
    }
    sink.end();
    pending_.erase(it);
  }

  void deliver_event(std::string_view event, const std::string& payload_json) override {
    write_line("{\"event\":" + kestrafin::to_json_text_lossy(Json(std::string(event))) +
               ",\"payload\":" + payload_json + "}");
  }

  std::size_t pending() const { return pending_.size(); }

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::string> pending_;
};

void handle_line(std::string_view line, DriverWindow& window, const std::shared_ptr<DriverWindow>& shared,
                 const kestrafin::Dispatcher& dispatcher) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;  // blank lines are ignored
  auto parsed = kestrafin::headless::parse_request_line(line);
  if (auto* refusal = std::get_if<kestrafin::headless::Refusal>(&parsed)) {
    write_line(failure_line(refusal->id_json, refusal->text));
    return;
  }
  auto& request = std::get<kestrafin::headless::Request>(parsed);
  auto ids = window.track(std::move(request.id_json));
  dispatcher.dispatch(std::move(request.command), std::move(request.args), shared, ids);
}

// Reads one line of at most `limit` bytes; the rest of a longer line is skipped and the
// line comes back marked too long, so a hostile line never fills the memory.
struct InputLine {
  std::string text;
  bool too_long = false;
};
bool read_line(std::istream& in, std::size_t limit, InputLine& line) {
  line.text.clear();
  line.too_long = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return any;
    any = true;
    if (c == '\n') return true;
    if (line.text.size() < limit) {
      line.text.push_back(static_cast<char>(c));
    } else {
      line.too_long = true;
    }
  }
}

}  // namespace

int main() {
  separate_protocol_output();
  auto ui = std::make_shared<kestrafin::QueueUiExecutor>();
  std::optional<kestrafin::AppHandle> app;
  try {
    app.emplace(kestrafin::create_app(kestrafin::process_environment(), ui));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrafin-headless: %s\n", error.what());
    return 101;
  }
  auto window = std::make_shared<DriverWindow>();
  app->add_window(window);
  kestrafin::Dispatcher dispatcher(*app, kestrafin::build_command_registry());

  std::atomic<bool> input_ended{false};
  std::thread reader([&] {
    const std::size_t limit = kestrafin::JsonLimits{}.max_bytes;
    InputLine line;
    while (read_line(std::cin, limit, line)) {
      if (line.too_long) {
        ui->post([&] {
          write_line(failure_line("null", "expected one JSON object per line: the line is longer than " +
                                              std::to_string(limit) + " bytes"));
        });
        continue;
      }
      ui->post([&, text = std::move(line.text)] { handle_line(text, *window, window, dispatcher); });
    }
    ui->post([&] { input_ended = true; });
  });

  ui->run_until([&] { return input_ended.load() && window->pending() == 0; });
  reader.join();
  std::fflush(protocol_output);
  std::fflush(stdout);
  // Background tasks of the runtime may still hold timers or sockets; end without
  // running static destructors under them, as the window program does.
  _exit(0);
}
