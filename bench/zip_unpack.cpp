// The tool-archive unpack against `bsdtar -xf` and `unzip -q` on one generated ZIP in the
// same run: by default 5,000 Deflate files in 50 folders making an archive of about
// 200 MB (three quarters of each file is random, a quarter repeated text, so it is neither
// all copying nor all inflating). Each unpack goes into a fresh empty folder; the best of
// the rounds counts, and every result is checked to hold the same files and bytes.
//
//   bench_zip_unpack [file count] [archive MiB] [rounds]     (default: 5000 200 3)

#include <archive.h>
#include <archive_entry.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "account/archive_unpack.hpp"

// Passed to posix_spawnp so that the peer programs run with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ArchiveWriteFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// What an unpack is judged by: the number of regular files and their summed size. Folders are not
// counted, and contents are not compared.
struct Totals {
  std::uintmax_t files = 0;
  std::uintmax_t bytes = 0;
  bool operator==(const Totals&) const = default;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_zip_unpack: %s\n", what.c_str());
  std::exit(1);
}

// Anything but ARCHIVE_OK ends the run, warnings included, so no timing is taken on an archive
// that was written with a complaint.
void check(archive* writer, int status, const char* what) {
  if (status == ARCHIVE_OK) return;
  const char* detail = archive_error_string(writer);
  fail(std::string(what) + ": " + (detail ? detail : "unknown archive error"));
}

// Sizes spread from 1 KiB to about twice the mean, so the archive comes out near
// `archive_bytes` once the text quarter has shrunk.
Totals write_archive(const fs::path& path, int file_count, std::uintmax_t archive_bytes) {
  // A fixed seed gives the same sizes and contents on each run with the same arguments, so results
  // can be compared.
  std::mt19937_64 random(20261218);
  // The factor 4/3 makes up for the text quarter that nearly vanishes when packed. For 200 MiB and
  // 5,000 files: 209,715,200 * 4 / 3 / 5,000 = 55,924 bytes, so sizes run from 1,024 to 110,824.
  // The floor of 2,048 keeps the upper bound (then 3,072) above the lower one.
  const std::uintmax_t mean = std::max<std::uintmax_t>(2048, archive_bytes * 4 / 3 / file_count);
  std::uniform_int_distribution<std::uintmax_t> size_of(1024, 2 * mean - 1024);
  const std::string text = "helper program output, line after line of it; ";

  std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_new());
  check(writer.get(), archive_write_set_format_zip(writer.get()), "zip format");
  check(writer.get(), archive_write_set_options(writer.get(), "zip:compression=deflate"), "deflate");
  check(writer.get(), archive_write_open_filename(writer.get(), path.c_str()), "open");
  Totals totals;
  std::string data;
  for (int i = 0; i < file_count; ++i) {
    const std::uintmax_t size = size_of(random);
    data.resize(size);
    // With a size of 10,000, the first 7,500 bytes are random and the last 2,500 text. The final
    // word, at 7,496, gives only 4 of its 8 bytes, so the copy stops at the boundary.
    const std::uintmax_t random_part = size * 3 / 4;
    for (std::uintmax_t at = 0; at < random_part; at += 8) {
      const std::uint64_t word = random();
      std::copy_n(reinterpret_cast<const char*>(&word), std::min<std::uintmax_t>(8, random_part - at), &data[at]);
    }
    for (std::uintmax_t at = random_part; at < size; ++at) data[at] = text[at % text.size()];

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    const std::string name = "tool/part-" + std::to_string(i % 50) + "/file-" + std::to_string(i) + ".bin";
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Every tenth file is executable, so the unpackers have differing modes to restore.
    archive_entry_set_perm(entry.get(), i % 10 == 0 ? 0755 : 0644);
    // The size is set before the header is written, and exactly that many bytes have to follow as
    // data.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
    check(writer.get(), archive_write_header(writer.get(), entry.get()), "entry header");
    if (archive_write_data(writer.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
      fail("cannot write entry data");
    totals.files += 1;
    totals.bytes += size;
  }
  // Closing writes the ZIP's central directory. It is done here and not left to the deleter, which
  // would drop the error.
  check(writer.get(), archive_write_close(writer.get()), "close");
  return totals;
}

Totals count(const fs::path& folder) {
  Totals totals;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      totals.files += 1;
      totals.bytes += entry.file_size();
    }
  return totals;
}

// Runs a program found through PATH and waits for it. No shell is involved, so paths need no
// quoting. The pointers in args borrow from argv, which outlives the spawn, and the list has to
// end with a null pointer.
void run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) fail("cannot start " + argv[0]);
  int status = 0;
  // Death by a signal counts as a failure just as a non-zero exit status does.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(argv[0] + " failed");
}

struct Contender {
  std::string name;
  std::function<void(const fs::path& archive, const fs::path& folder)> unpack;
  // Infinity lets the first round set the value through std::min without a special case.
  double best = std::numeric_limits<double>::infinity();
};

}  // namespace

int main(int argc, char** argv) {
  const int file_count = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::uintmax_t archive_mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  // Text that is not a number is read as 0 and so ends here too, before the file count is used as
  // a divisor.
  if (file_count <= 0 || archive_mib == 0 || rounds <= 0) fail("usage: bench_zip_unpack [files] [MiB] [rounds]");

  // mkdtemp replaces the X characters in place, so the string holds the real folder name
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "kestrafin-bench-unpack-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("cannot create a work folder");
  const fs::path work = pattern;
  const fs::path archive_path = work / "tools.zip";
  const Totals expected = write_archive(archive_path, file_count, archive_mib << 20);
  std::printf("archive: %ju files, %.1f MiB unpacked, %.1f MiB packed\n", expected.files,
              static_cast<double>(expected.bytes) / (1 << 20),
              static_cast<double>(fs::file_size(archive_path)) / (1 << 20));

  // The program's own unpacker has to stay first: the report below takes element 0 as the one the
  // others are compared with.
  std::vector<Contender> contenders{
      {"kestrafin",
       [](const fs::path& archive, const fs::path& folder) {
         if (auto unpacked = kestrafin::account::unpack_zip_file(archive, folder); !unpacked)
           fail(unpacked.error().message);
       }},
      {"bsdtar -xf",
       [](const fs::path& archive, const fs::path& folder) {
         run_program({"bsdtar", "-xf", archive.string(), "-C", folder.string()});
       }},
      {"unzip -q",
       [](const fs::path& archive, const fs::path& folder) {
         run_program({"unzip", "-q", archive.string(), "-d", folder.string()});
       }},
  };
  // Rounds take turns so that no contender always meets a warmer or colder cache.
  const fs::path folder = work / "out";
  for (int round = 0; round < rounds; ++round)
    for (auto& contender : contenders) {
      fs::remove_all(folder);
      fs::create_directory(folder);
      // Only the unpack is timed; emptying the folder before and counting afterwards are not. For
      // the two peers the time includes starting their process.
      const auto start = Clock::now();
      contender.unpack(archive_path, folder);
      contender.best = std::min(contender.best, std::chrono::duration<double>(Clock::now() - start).count());
      if (count(folder) != expected) fail(contender.name + " unpacked other files or bytes");
    }
  fs::remove_all(work);

  const auto& ours = contenders[0];
  double fastest_peer = std::numeric_limits<double>::infinity();
  for (const auto& contender : contenders) {
    std::printf("%-12s %8.3f s (best of %d)\n", contender.name.c_str(), contender.best, rounds);
    // Compares addresses, not names, to leave the program's own entry out of the fastest peer.
    if (&contender != &ours) fastest_peer = std::min(fastest_peer, contender.best);
  }
  for (std::size_t i = 1; i < contenders.size(); ++i)
    std::printf("kestrafin / %-12s %.2fx\n", contenders[i].name.c_str(), ours.best / contenders[i].best);
  // Above 1 means slower than the faster peer: 1.2 s against 1.0 s prints 1.20x.
  std::printf("kestrafin / faster peer  %.2fx (goal: at most 1.30x)\n", ours.best / fastest_peer);
  return 0;
}
