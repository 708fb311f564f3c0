/*
 * Checks how the machine identifier is made: HMAC-MD5 under the configured machine_id_key, over
 * the machine's values joined without separators. Fixed values are compared with what openssl
 * computes, while values of the live machine are checked only for form and stability. The readers
 * for those values run on a temporary folder laid out like a Linux root, where files can be
 * absent, empty or in conflict.
 */
#include "security/machine_id.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::security {
namespace {

using testing::TempDir;

// Goes into the configuration and to openssl alike. The -hmac option takes the key as text, so its
// 32 characters are the key, not the 16 bytes that the digits could spell.
const char* const test_machine_key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

Config test_config() { return Config::built_in().with(Json{{"machine_id_key", test_machine_key}}); }

// HMAC-MD5 as the openssl command computes it, as an independent reference.
std::string openssl_hmac_md5(const std::string& key, const std::string& data) {
  auto result = testing::run_process({"/usr/bin/openssl", "dgst", "-md5", "-hmac", key}, data);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // The digest follows the last "= " of a line that starts with a label, so the text is cut two
  // characters after that point.
  auto at = result.standard_output.rfind("= ");
  std::string hex = result.standard_output.substr(at + 2);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  return hex;
}

// Replaces an existing file as a whole, which the test of the readers relies on when it writes the
// same path again with other content.
void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

MachineValues fixed_values() {
  MachineValues values;
  values.machine_guid = "3f2a9c1e8b7d4e6f9a0b1c2d3e4f5a6b";
  values.cpu_vendor = "GenuineIntel";
  values.host_name = "build-host";
  values.user_name = "tester";
  values.physical_cores = 8;
  values.os_name = "Debian GNU/Linux 12 (bookworm)";
  return values;
}

TEST(MachineId, MatchesHmacMd5OfTheJoinedValues) {
  MachineValues values = fixed_values();
  // The joined order is machine id, vendor, host, user, core count as a decimal number and system
  // name. Changing the order or adding a separator would change the identifier.
  EXPECT_EQ(
      machine_id(test_config(), values),
      openssl_hmac_md5(test_machine_key,
                       "3f2a9c1e8b7d4e6f9a0b1c2d3e4f5a6bGenuineIntelbuild-hosttester8Debian GNU/Linux 12 (bookworm)"));

  // An absent user name enters the text as "Unknown" and an absent core count as "2", while the
  // empty vendor adds nothing, so the host name directly follows the machine id.
  values.user_name.reset();
  values.physical_cores.reset();
  values.cpu_vendor.clear();
  EXPECT_EQ(machine_id(test_config(), values),
            openssl_hmac_md5(test_machine_key,
                             "3f2a9c1e8b7d4e6f9a0b1c2d3e4f5a6bbuild-hostUnknown2Debian GNU/Linux 12 (bookworm)"))
      << "the user name and the core count have fallbacks; the vendor may be empty";
}

TEST(MachineId, FailsClearlyWithoutARequiredValue) {
  // These three have no fallback. Pointers to members let one loop remove each in turn, from a
  // fresh copy, so that exactly one value is missing at a time.
  for (auto drop : {&MachineValues::machine_guid, &MachineValues::host_name, &MachineValues::os_name}) {
    MachineValues values = fixed_values();
    (values.*drop).reset();
    EXPECT_THROW(machine_id(test_config(), values), MachineIdError);
  }
}

TEST(MachineId, ThisMachineGivesOneStableIdentifier) {
  MachineValues values = read_system_machine_values();
  // Without the machine id the calculation throws, so there would be nothing to compare.
  if (!values.machine_guid) GTEST_SKIP() << "this machine has no machine-id file";
  std::string first = machine_id(test_config(), values);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  // The values are read a second time here, so the check covers the stability of the reading as
  // well as of the hash.
  EXPECT_EQ(machine_id(test_config(), read_system_machine_values()), first);
  EXPECT_NE(machine_id(Config::built_in(), values), first) << "another machine_id_key, another identifier";
}

TEST(MachineValuesOfLinux, ReadFromTheirFiles) {
  TempDir root;
  // On an empty root the readers report an absent value and do not throw.
  EXPECT_EQ(read_machine_guid(root.path()), std::nullopt);
  EXPECT_EQ(read_os_pretty_name(root.path()), std::nullopt);
  EXPECT_EQ(count_physical_cores(root / "cpu"), std::nullopt);

  // The files are added from the least preferred to the most preferred, so each step shows which
  // one wins over those already there.
  write_file(root / "var/lib/dbus/machine-id", "dbus0123456789\n");
  EXPECT_EQ(read_machine_guid(root.path()), "dbus0123456789") << "the D-Bus copy is the fallback";
  write_file(root / "etc/machine-id", "\n");
  EXPECT_EQ(read_machine_guid(root.path()), "dbus0123456789") << "an empty machine-id is not an identifier";
  write_file(root / "etc/machine-id", "etc0123456789\n");
  EXPECT_EQ(read_machine_guid(root.path()), "etc0123456789");

  write_file(root / "usr/lib/os-release", "NAME=Other\nPRETTY_NAME=\"Fallback OS\"\n");
  EXPECT_EQ(read_os_pretty_name(root.path()), "Fallback OS");
  write_file(root / "etc/os-release",
             "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  EXPECT_EQ(read_os_pretty_name(root.path()), "Debian GNU/Linux 12 (bookworm)");
  // The file in etc now lacks a PRETTY_NAME, yet the result is not "Fallback OS": once
  // etc/os-release exists, the copy under usr/lib is no longer consulted.
  write_file(root / "etc/os-release", "ID=plain\n");
  EXPECT_EQ(read_os_pretty_name(root.path()), "Linux") << "os-release's own default";

  // Two packages, two cores each, two threads per core; folders that are not CPUs ignored.
  int cpu = 0;
  for (int package = 0; package < 2; ++package)
    for (int core = 0; core < 2; ++core)
      for (int thread = 0; thread < 2; ++thread, ++cpu) {
        auto topology = root / "cpu" / ("cpu" + std::to_string(cpu)) / "topology";
        // Core numbers start again in each package, so a core is identified by both numbers
        // together. The eight folders give four pairs, (0,0), (0,1), (1,0) and (1,1), whereas
        // core_id alone would give two.
        write_file(topology / "physical_package_id", std::to_string(package) + "\n");
        write_file(topology / "core_id", std::to_string(core) + "\n");
      }
  write_file(root / "cpu/cpufreq/topology/core_id", "9\n");
  write_file(root / "cpu/cpu99/topology/core_id", "7\n");  // no package: not counted
  EXPECT_EQ(count_physical_cores(root / "cpu"), 4u);
}

}  // namespace
}  // namespace kestrafin::security
