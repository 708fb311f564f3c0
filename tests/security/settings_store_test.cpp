/*
 * Checks the store that keeps one JSON value in a sealed file below the home folder, and the token
 * commands on top of it. A write seals the serialised value under a key derived from the machine's
 * values and renames a temporary file into place, so a reader meets either the old content or the
 * new. Reading answers content that cannot be used with an empty object, while writing and
 * deleting report their errors. Tests register their machine values before they first use the
 * store, because the key is computed once and kept.
 */
#include "security/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "security/secrets.hpp"
#include "support/test_app.hpp"

namespace kestrafin::security {
namespace {

using testing::TestApp;

// Fixed values give the same key on any machine, so these tests also run where no machine-id file
// exists.
MachineValues fixed_values() {
  MachineValues values;
  values.machine_guid = "5b0d3e2a9c8f47e1b6a4d2c0e8f6a4b2";
  values.cpu_vendor = "AuthenticAMD";
  values.host_name = "settings-host";
  values.user_name = "tester";
  values.physical_cores = 4;
  values.os_name = "Debian GNU/Linux 12 (bookworm)";
  return values;
}

// Registers fixed machine values with the app and counts how often they are read.
std::shared_ptr<std::atomic<int>> use_fixed_machine(TestApp& test, MachineValues values = fixed_values()) {
  // The counter is shared between the test and the function stored in the app, so it must outlive
  // this call. It is atomic because the function can be reached from several threads.
  auto reads = std::make_shared<std::atomic<int>>(0);
  test.app().manage<SettingsKey>(std::make_shared<SettingsKey>([reads, values] {
    ++*reads;
    return values;
  }));
  return reads;
}

// A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes around the store and writes in place, so a test can plant content that the store itself
// would not produce.
void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask keeps the set-user-ID, set-group-ID and sticky bits besides the permissions, so an
  // unexpected special bit also fails the comparison.
  return info.st_mode & 07777;
}

TEST(SettingsStore, MissingFileReadsEmptyWithoutComputingTheKey) {
  TestApp test;
  auto reads = use_fixed_machine(test);
  Json value = read_settings(test.app());
  // Both conditions are needed, because a null value counts as empty too.
  EXPECT_TRUE(value.is_object() && value.empty());
  // The missing file is noticed before the key is asked for, so a first start does not depend on
  // the machine's values.
  EXPECT_EQ(reads->load(), 0);
  EXPECT_TRUE(delete_settings_file(test.app())) << "deleting no file succeeds";
}

TEST(SettingsStore, WriteReplacesTheFileAtomicallyAndPrivately) {
  TestApp test;
  auto reads = use_fixed_machine(test);
  auto path = settings_path(test.app());
  EXPECT_EQ(path, test.home() / ".local/share/com.kestrafin.desktop/.rmq-settings.dat");

  // The members are deliberately out of alphabetical order, at the top and in "nested", so a step
  // that sorts them would show in the comparison of the texts.
  Json long_value =
      Json::parse(R"({"zeta":"z","access_token":"at-1","nested":{"b":[1,2,{}],"a":[]},"refresh_token":"rt-1"})");
  ASSERT_TRUE(write_settings(long_value, test.app()));
  Json back = read_settings(test.app());
  EXPECT_EQ(back.dump(), long_value.dump()) << "equal, members in the same order";
  std::string first = file_bytes(path);
  // Sealing adds a fixed number of bytes to the text, which is stored with an indentation of two.
  EXPECT_EQ(first.size(), smallest_blob_size + long_value.dump(2).size());
  EXPECT_EQ(first.find("access_token"), std::string::npos) << "the file is sealed";

  ASSERT_TRUE(write_settings(long_value, test.app()));
  EXPECT_NE(file_bytes(path), first) << "a fresh nonce for every write";

  // A shorter value follows a longer one, so remains of the old file would show in the size.
  // Indented, this value takes 12 bytes, which makes the file smallest_blob_size + 12.
  Json short_value = Json::parse(R"({"a":1})");
  ASSERT_TRUE(write_settings(short_value, test.app()));
  EXPECT_EQ(std::filesystem::file_size(path), smallest_blob_size + short_value.dump(2).size());
  EXPECT_EQ(read_settings(test.app()), short_value);

  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
  // The folders on the way are created by the store as well, and they have to be as private as the
  // last one.
  EXPECT_EQ(mode_of(test.home() / ".local"), 0700u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
  // Three writes and two reads have happened by now, all served by one calculation.
  EXPECT_EQ(reads->load(), 1) << "the key is computed once";

  delete_settings(test.app());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(read_settings(test.app()), Json::object());
}

TEST(SettingsStore, FilesThatDoNotOpenReadAsTheEmptyObject) {
  TestApp test;
  use_fixed_machine(test);
  auto path = settings_path(test.app());
  ASSERT_TRUE(write_settings(Json{{"access_token", "x"}}, test.app()));
  std::string sealed = file_bytes(path);
  std::string flipped = sealed;
  // The indented text takes 25 bytes and the file 53, so the changed byte, number 26, lies in the
  // ciphertext and not in the nonce or the tag.
  flipped[sealed.size() / 2] = static_cast<char>(flipped[sealed.size() / 2] ^ 0x40);

  struct Case {
    std::string bytes;
    Json expected;
    const char* why;
  };
  // Fewer than 12 bytes are taken as plain text and parsed, which is why "[1]" comes back as an
  // array while "abc" does not. Longer content must open under this machine's key and then hold
  // JSON; failing at either step gives the empty object.
  const std::vector<Case> cases = {
      {"", Json::object(), "an empty file"},
      {"{}", Json::object(), "a short file holding an empty object"},
      {"[1]", Json::parse("[1]"), "a short file holding JSON is read as plain text"},
      {"abc", Json::object(), "a short file that is not JSON"},
      {std::string(20, '\x5a'), Json::object(), "12 to 27 bytes"},
      {flipped, Json::object(), "one byte changed"},
      {encrypt_bytes(R"({"a":1})", std::string(32, 'f')), Json::object(), "sealed on another machine"},
      {encrypt_bytes("not json", machine_id(test.app().config(), fixed_values())), Json::object(), "not JSON inside"},
      {sealed, Json{{"access_token", "x"}}, "the sealed file itself"},
  };
  // The last case plants the untouched sealed bytes in the same way, which shows that the empty
  // objects before it come from the contents and not from how the file was written.
  for (const auto& c : cases) {
    put_file(path, c.bytes);
    EXPECT_EQ(read_settings(test.app()), c.expected) << c.why;
  }
  // The file has to go first, since a folder cannot be created under a name that is taken.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(read_settings(test.app()), Json::object()) << "a folder in the file's place";
}

TEST(SettingsStore, CopiesLeftByKilledWritesAreRemovedAtStartAndOnDelete) {
  TestApp test;
  use_fixed_machine(test);
  auto path = settings_path(test.app());
  ASSERT_TRUE(write_settings(Json{{"access_token", "old"}}, test.app()));
  const std::string sealed = file_bytes(path);
  auto folder = path.parent_path();
  // What a write killed between its temporary and the rename leaves, and names that only
  // look alike, which stay.
  const std::vector<std::string> stale = {".rmq-settings.dat.Ab12Cd", ".rmq-settings.dat.000000"};
  // A leftover is the settings file's name, a dot and exactly six letters or digits. These differ
  // by one character too few, a hyphen, another base name and a further suffix.
  const std::vector<std::string> kept = {".rmq-settings.dat.Ab12C", ".rmq-settings.dat.Ab-2Cd", "other.dat.Ab12Cd",
                                         ".rmq-settings.dat.Ab12Cd.x"};
  // The first round cleans up as at start and must keep the settings; the second deletes them
  // together with the copies, which hold the same sealed tokens. The files are planted anew each
  // time because the first round removes the stale ones.
  for (int round = 0; round < 2; ++round) {
    for (const auto& name : stale) put_file(folder / name, sealed);
    for (const auto& name : kept) put_file(folder / name, "x");
    if (round == 0) {
      remove_stale_settings_copies(test.app());
      EXPECT_EQ(read_settings(test.app()), (Json{{"access_token", "old"}}));
    } else {
      EXPECT_TRUE(delete_settings_file(test.app()));
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(folder / name)) << round << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << round << name;
  }
}

TEST(SettingsStore, DeepOrHugeStoredValuesReadAsTheEmptyObject) {
  TestApp test;
  use_fixed_machine(test);
  auto path = settings_path(test.app());
  // The app's own key is used so that the nested brackets open correctly. The empty object then
  // results from what is inside, not from a tag that does not match.
  const std::string key = settings_key_source(test.app()).get(test.app().config());
  put_file(path, encrypt_bytes(std::string(100'000, '[') + std::string(100'000, ']'), key));
  EXPECT_EQ(read_settings(test.app()), Json::object());
  // This is 2 MiB of plain filler, more than any settings value in these tests comes near.
  put_file(path, std::string(2 << 20, 'x'));
  EXPECT_EQ(read_settings(test.app()), Json::object());
  // mkfifo fails on an existing path, so the file is removed first. Opening a FIFO for reading
  // normally waits for a writer, and none exists here, so a blocking open would hang the test.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(read_settings(test.app()), Json::object()) << "a FIFO in its place does not block";
}

TEST(SettingsStore, ReportsWhatCannotBeWritten) {
  {
    TestApp test;
    MachineValues no_machine_id = fixed_values();
    no_machine_id.machine_guid.reset();
    use_fixed_machine(test, no_machine_id);
    // A file must be present, because a missing one is answered before the key is needed. Here the
    // key cannot be computed without the machine id: reading hides that behind the empty object,
    // and writing has to report it.
    put_file(settings_path(test.app()), encrypt_bytes("{}", std::string(32, 'a')));
    EXPECT_EQ(read_settings(test.app()), Json::object());
    auto written = write_settings(Json{{"a", 1}}, test.app());
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("machine identifier"), std::string::npos) << written.error().message;
  }
  {
    TestApp test;
    use_fixed_machine(test);
    // A regular file in the place of a parent folder makes creating the folder fail for any user,
    // root included, unlike the permission case below.
    put_file(test.home() / ".local/share", "a file where the data folder belongs");
    EXPECT_EQ(write_settings(Json{{"a", 1}}, test.app()).error().message, "Error creating cache directory!");
  }
  // Root is not held back by permission bits, so the refusals expected here would not occur.
  if (::geteuid() != 0) {
    TestApp test;
    use_fixed_machine(test);
    ASSERT_TRUE(write_settings(Json{{"kept", true}}, test.app()));
    auto folder = settings_path(test.app()).parent_path();
    // Without write permission on the folder no file in it can be created, renamed or removed,
    // while the existing one stays readable.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(write_settings(Json{{"kept", false}}, test.app()).error().message, "Permission denied");
    EXPECT_EQ(delete_settings_file(test.app()).error().message, "Permission denied");
    // Write permission is restored so that the temporary home can be cleaned up afterwards.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(read_settings(test.app()), (Json{{"kept", true}})) << "a failed write leaves the old file";
  }
}

TEST(SettingsStore, ConcurrentWritersAndReadersNeverSeeABrokenFile) {
  TestApp test;
  use_fixed_machine(test);
  // The file exists before the threads start; otherwise an early reader would get the empty object
  // and count it as broken.
  ASSERT_TRUE(write_settings(Json{{"access_token", "start"}, {"refresh_token", "start"}}, test.app()));
  std::atomic<int> broken{0};
  std::atomic<int> failed_writes{0};
  std::vector<std::thread> threads;
  // Even numbers write and odd ones read, so eight writers and eight readers make 200 calls of
  // each kind.
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        if (t % 2 == 0) {
          // Both members get the same token, so a mixture of two writes would show as a
          // difference. The padding grows by 40 characters per thread number, from 0 to 560 for
          // thread 14, so the files also differ in length.
          std::string token = "token-" + std::to_string(t) + "-" + std::to_string(round) + std::string(t * 40, 'p');
          if (!write_settings(Json{{"access_token", token}, {"refresh_token", token}}, test.app())) ++failed_writes;
        } else {
          Json value = read_settings(test.app());
          // Reading reports an unusable file as an empty object, so a missing member counts as
          // broken too.
          if (!value.contains("access_token") || value["access_token"] != value["refresh_token"]) ++broken;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed_writes.load(), 0);
  EXPECT_EQ(broken.load(), 0);
  EXPECT_TRUE(read_settings(test.app()).contains("access_token"));
}

TEST(SettingsCommands, SaveTokenThenReadTokenGiveTheSameValue) {
  TestApp test;
  use_fixed_machine(test);
  EXPECT_EQ(test.call("read_token").value, Json::object());
  // The stored value may be any JSON, not just an object. Each round overwrites the token of the
  // one before, and comparing the texts makes the order of members count.
  for (const Json& token : {Json::parse(R"({"token_type":"bearer","access_token":"a","expires_in":3600})"), Json("x"),
                            Json(42), Json::parse("[true,null]")}) {
    auto saved = test.call("save_token", Json{{"token", token}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(test.call("read_token").value.dump(), token.dump());
  }

  // A second app with its own home is used, since the first already has a working data folder. The
  // store's message must reach the caller of the command unchanged.
  TestApp blocked;
  use_fixed_machine(blocked);
  put_file(blocked.home() / ".local/share", "a file where the data folder belongs");
  auto refused = blocked.call("save_token", Json{{"token", Json::object()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Error creating cache directory!");
}

}  // namespace
}  // namespace kestrafin::security
