// The HTTP client layer against cpp-httplib's own client, both talking to one cpp-httplib
// server on 127.0.0.1 in the same run: the first request of the process (ours also loads and
// starts libcurl then), many small requests with a fresh client each (as every command makes
// its own), and one large streamed body.
//
//   bench_http_client [small request count] [large body MiB]     (default: 500 64)

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/http.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never goes backwards, so a change of the system time cannot distort an
// interval.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrafin;
  const int small_count = argc > 1 ? std::atoi(argv[1]) : 500;
  // Held as size_t so that the byte total is not computed in int: 4096 MiB would already be
  // 4294967296 bytes.
  const std::size_t large_mib = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 64;

  httplib::Server server;
  const std::string small_body(100, 's');
  // The handlers take both bodies by reference and read them on the server's threads, so they must
  // stay unchanged and alive until the server has stopped.
  const std::string chunk(1 << 20, 'L');
  server.Get("/small", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(small_body, "text/plain");
  });
  server.Get("/large", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(large_mib * chunk.size(), "application/octet-stream",
                                  [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The provider is called again with a growing offset until the
                                    // declared length is sent. Offset 1572864 gives in_chunk
                                    // 524288 and sends the other 524288 bytes, back to a chunk
                                    // boundary. The total is a whole number of chunks, so a full
                                    // download ends exactly on one.
                                    std::size_t in_chunk = offset % chunk.size();
                                    return sink.write(chunk.data() + in_chunk, chunk.size() - in_chunk);
                                  });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  // Listening blocks, so it gets its own thread. The port is already bound and known by then, and
  // the wait that follows keeps server start-up out of the first timing.
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  // No net::Client may be used before this point, or the one-time start-up cost would be missing
  // from this figure.
  auto start = Clock::now();
  if (auto first = net::Client().send(net::Request::get(base + "/small")); !first) return 1;
  const double ours_first = seconds_since(start);
  start = Clock::now();
  if (auto first = httplib::Client("127.0.0.1", port).Get("/small"); !first) return 1;
  const double peer_first = seconds_since(start);

  start = Clock::now();
  for (int i = 0; i < small_count; ++i) {
    auto response = net::Client().send(net::Request::get(base + "/small"));
    if (!response || response->body.size() != small_body.size()) return 1;
  }
  const double ours_small = seconds_since(start);

  start = Clock::now();
  for (int i = 0; i < small_count; ++i) {
    // Built inside the loop so that its set-up and destruction are paid on every pass, as with the
    // temporary net::Client above.
    httplib::Client client("127.0.0.1", port);
    auto response = client.Get("/small");
    if (!response || response->body.size() != small_body.size()) return 1;
  }
  const double peer_small = seconds_since(start);

  std::size_t received = 0;
  start = Clock::now();
  auto streamed =
      net::Client().send_streaming(net::Request::get(base + "/large"), {nullptr, [&](std::string_view piece) {
                                                                          received += piece.size();
                                                                          return true;
                                                                        }});
  const double ours_large = seconds_since(start);
  if (!streamed || received != large_mib * chunk.size()) return 1;

  // Without this reset the peer's bytes would be added to ours and the length check below would
  // fail.
  received = 0;
  start = Clock::now();
  httplib::Client peer("127.0.0.1", port);
  auto peer_large = peer.Get("/large", [&](const char*, std::size_t length) {
    received += length;
    return true;
  });
  const double peer_large_time = seconds_since(start);
  if (!peer_large || received != large_mib * chunk.size()) return 1;

  // The listening call returns only once the server is stopped, so joining first would wait
  // forever.
  server.stop();
  thread.join();

  // Results are printed after the last measurement, so terminal output does not fall inside a
  // timed section.
  std::printf("first request of the process\n");
  std::printf("  net::Client        %8.1f ms\n", ours_first * 1e3);
  std::printf("  httplib::Client    %8.1f ms\n", peer_first * 1e3);
  std::printf("small GETs, fresh client each: %d requests\n", small_count);
  std::printf("  net::Client        %8.1f ms  (%.0f requests/s)\n", ours_small * 1e3, small_count / ours_small);
  std::printf("  httplib::Client    %8.1f ms  (%.0f requests/s)\n", peer_small * 1e3, small_count / peer_small);
  // Time over time, so below 1 means net::Client was faster: 300 ms against 200 ms prints 1.50.
  std::printf("  ratio ours/peer    %8.2f\n", ours_small / peer_small);
  std::printf("streamed body: %zu MiB\n", large_mib);
  std::printf("  net::Client        %8.1f ms  (%.0f MiB/s)\n", ours_large * 1e3, large_mib / ours_large);
  std::printf("  httplib::Client    %8.1f ms  (%.0f MiB/s)\n", peer_large_time * 1e3, large_mib / peer_large_time);
  std::printf("  ratio ours/peer    %8.2f\n", ours_large / peer_large_time);
  return 0;
}
