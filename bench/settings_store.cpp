// The settings store and the secret helpers: time per call of reading and replacing the
// sealed settings file, set against reading and writing the same JSON as a plain file in the
// same run (the peer), and of sealing and opening a secret, set against plain base64 of the
// same bytes. The write peer also flushes to disk, so the ratio shows the cost of sealing and
// the atomic replacement rather than of the disk.
//
//   bench_settings_store [rounds]     (default: 200)

#include "security/settings_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/app.hpp"
#include "core/environment.hpp"
#include "security/crypto.hpp"
#include "security/secrets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrafin;

// Mean microseconds per call of `body` over `rounds` calls.
double micros_per_call(int rounds, const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) body();
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

void report(const char* what, double ours, const char* peer, double theirs) {
  std::printf("%-28s %10.1f us   %-28s %10.1f us   ratio %6.2f\n", what, ours, peer, theirs, ours / theirs);
}

void write_plain_synced(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
    std::perror("plain write");
    std::exit(1);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  if (rounds <= 0) rounds = 200;
  char home_template[] = "/tmp/kestrafin-bench-XXXXXX";
  if (::mkdtemp(home_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path home = home_template;
  Config config = Config::built_in();
  Paths paths = Paths::resolve(config.app_identifier(), fixed_environment({{"HOME", home.string()}}));
  AppHandle app(config, paths, std::make_shared<Runtime>(1), std::make_shared<QueueUiExecutor>());

  Json token = Json::object();
  token["access_token"] = std::string(900, 'a');
  token["token_type"] = "bearer";
  token["expires_in"] = 3600;
  token["refresh_token"] = std::string(120, 'r');
  token["scope"] = "offline_access";
  std::string text = token.dump(2);
  fs::path plain = home / "plain.json";

  if (auto written = security::write_settings(token, app); !written) {
    std::fprintf(stderr, "write_settings: %s\n", written.error().message.c_str());
    return 1;
  }
  write_plain_synced(plain, text);
  std::printf("settings store, %d rounds, a %zu-byte token record\n", rounds, text.size());

  double read_ours = micros_per_call(rounds, [&] { (void)security::read_settings(app); });
  double read_peer = micros_per_call(rounds, [&] {
    std::ifstream in(plain, std::ios::binary);
    Json parsed = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    if (parsed.empty()) std::abort();
  });
  report("read_settings", read_ours, "plain read + parse", read_peer);

  double write_ours = micros_per_call(rounds, [&] { (void)security::write_settings(token, app); });
  double write_peer = micros_per_call(rounds, [&] { write_plain_synced(plain, token.dump(2)); });
  report("write_settings", write_ours, "plain write + fsync", write_peer);

  std::string secret(64, 's');
  std::string sealed = security::encrypt_secret(config, secret);
  double seal = micros_per_call(rounds * 10, [&] { (void)security::encrypt_secret(config, secret); });
  double encode = micros_per_call(rounds * 10, [&] { (void)base64_encode(secret); });
  report("encrypt_secret (64 B)", seal, "base64 only", encode);
  double open = micros_per_call(rounds * 10, [&] { (void)security::decrypt_secret(config, sealed); });
  double decode = micros_per_call(rounds * 10, [&] { (void)decode_base64_block(sealed); });
  report("decrypt_secret (64 B)", open, "base64 decode only", decode);

  std::error_code ignored;
  fs::remove_all(home, ignored);
  app.runtime().shutdown();
  return 0;
}
