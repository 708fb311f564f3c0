/*
 * Checks the application menu from its fixed layout to the events it sends. An entry id ties the
 * parts together: the bar lists it, menu_event_for() turns it into an event name, and
 * handle_menu_event() receives it when the user chooses the entry. The system texts and JSON
 * reports are first checked on their own and then once more as event payloads. The last test
 * replaces the browser with a recording opener and reads the events from a test window.
 */
#include "shell/menu.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "protocol/events.gen.hpp"
#include "support/test_app.hpp"

namespace kestrafin::shell {
namespace {

// Flattens an entry to one string, so that a submenu compares as a plain list and a mismatch
// prints readably. An item without an accelerator ends in a bar, as in "about|About|".
std::string describe(const MenuEntry& entry) {
  switch (entry.kind) {
    case MenuEntryKind::Item:
      return std::string(entry.id) + "|" + std::string(entry.title) + "|" + std::string(entry.accelerator);
    case MenuEntryKind::Separator:
      return "---";
    case MenuEntryKind::Cut:
      return "<cut>";
    case MenuEntryKind::Copy:
      return "<copy>";
    case MenuEntryKind::Paste:
      return "<paste>";
    case MenuEntryKind::Minimize:
      return "<minimize>";
    case MenuEntryKind::CloseWindow:
      return "<close window>";
  }
  // Reached when the kind matches no case above. Such an entry on the bar then fails the layout
  // comparison instead of passing unnoticed.
  return "?";
}

TEST(Menu, TheBarHoldsItsSubmenusAndEntriesInOrder) {
  std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"File", {"new|New|CmdOrCtrl+N", "---", "open|Open|CmdOrCtrl+O"}},
      {"Edit", {"<cut>", "<copy>", "<paste>"}},
      {"Window", {"<minimize>", "<close window>"}},
      {"Project",
       {"close_project|Close project|", "open_project|Open project|", "---", "reset_dependency|Reset Dependencies|"}},
      {"Help",
       {"about|About|", "report_issue|Report Issue|", "documentation|Documentation|", "---",
        "enable_debug|Enable Debug Mode|", "share_debug_logs|Share Debug Logs|"}},
      {"Join Discord", {"join_discord|Join Kestrafin Discord|"}},
  };
  const auto& bar = menu_bar();
  // This has to stop the test on a mismatch, because the loop uses positions of bar to index
  // expected.
  ASSERT_EQ(bar.size(), expected.size());
  for (std::size_t i = 0; i < bar.size(); ++i) {
    EXPECT_EQ(bar[i].title, expected[i].first);
    std::vector<std::string> entries;
    for (const auto& entry : bar[i].entries) entries.push_back(describe(entry));
    EXPECT_EQ(entries, expected[i].second) << expected[i].first;
  }
}

TEST(Menu, ItemIdsMapToTheirEventsExactly) {
  struct Case {
    std::string_view id;
    std::optional<std::string_view> event;
  };
  // The lookup is exact in case and spacing, and it does not accept an event name as an id:
  // "enable_debug" gives "enable_debug_mode", but "enable_debug_mode" gives nothing. join_discord
  // is a real item without an event, since choosing it opens an address.
  for (auto [id, event] : std::initializer_list<Case>{{"new", "new_file"},
                                                      {"open", "open_file"},
                                                      {"about", "about"},
                                                      {"open_project", "open_project"},
                                                      {"close_project", "close_project"},
                                                      {"documentation", "documentation"},
                                                      {"reset_dependency", "reset_dependency"},
                                                      {"enable_debug", "enable_debug_mode"},
                                                      {"report_issue", "report_issue"},
                                                      {"share_debug_logs", "share_debug_logs"},
                                                      {"join_discord", std::nullopt},
                                                      {"New", std::nullopt},
                                                      {"new ", std::nullopt},
                                                      {"enable_debug_mode", std::nullopt},
                                                      {"", std::nullopt}}) {
    EXPECT_EQ(menu_event_for(id), event) << id;
  }
  // Every menu event of the protocol table is sent by some item of the bar.
  std::set<std::string_view> sent;
  for (const auto& submenu : menu_bar()) {
    for (const auto& entry : submenu.entries) {
      if (auto event = menu_event_for(entry.id)) sent.insert(*event);
    }
  }
  std::set<std::string_view> table;
  for (const auto& spec : events::event_table) {
    if (spec.from == "menu") table.insert(spec.name);
  }
  // Equality checks both directions: a "menu" row that no item sends fails, and so does an item
  // whose event the table does not list for the menu.
  EXPECT_EQ(sent, table);
}

TEST(Menu, ReportsKeepTheirKeyOrderAndValues) {
  SystemTexts texts{"Debian GNU/Linux", "6.1.0-13-amd64", "12", "x86_64"};
  MemoryAndLoad now{16000, 4000, {0.5, 1.25, 2}};
  // The keys are compared in the order the parsed object yields them. That order is not
  // alphabetical, so Json has to keep insertion order for this to hold.
  auto system = Json::parse(system_report_text(texts, now));
  std::vector<std::string> keys;
  for (const auto& [key, value] : system.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"System name", "System kernel version", "System OS version", "CPU Arch",
                                            "Memory (System)", "Load Average"}));
  EXPECT_EQ(system["Memory (System)"], "16000 bytes (free: 4000 bytes)");
  EXPECT_EQ(system["Load Average"], Json::array({0.5, 1.25, 2.0}));
  // The first 33 characters pin the line break and two-space indent as well as the first key;
  // parsing alone would accept any layout.
  EXPECT_EQ(system_report_text(texts, now).substr(0, 33), "{\n  \"System name\": \"Debian GNU/Li");
  EXPECT_NE(system_report_text(texts, now).back(), '\n');

  auto debug = Json::parse(debug_logs_report_text(texts, "1.4.35"));
  keys.clear();
  for (const auto& [key, value] : debug.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"System name", "System kernel version", "System OS version", "CPU Arch",
                                            "App Version"}));
  EXPECT_EQ(debug["App Version"], "1.4.35");
}

TEST(Menu, SystemTextsComeFromOsReleaseAndUname) {
  kestrafin::testing::TempDir dir;
  {
    // PRETTY_NAME stands first and contains "NAME=", so a plain substring search would pick the
    // wrong value. The temporary streams close at the end of their statements, which puts the text
    // on disk before it is read.
    std::ofstream(dir / "os-release") << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                         "VERSION_ID=\"12\"\n";
    std::ofstream(dir / "empty") << "";
  }
  auto texts = read_system_texts((dir / "os-release").string());
  EXPECT_EQ(texts.system_name, "Debian GNU/Linux");
  EXPECT_EQ(texts.os_version, "12");
  // This value depends on the machine running the test, so only its presence can be checked.
  EXPECT_FALSE(texts.kernel_version.empty());
  // The file exists but holds no keys, and each text read from it falls back to UNKNOWN on its
  // own.
  auto missing = read_system_texts((dir / "empty").string());
  EXPECT_EQ(missing.system_name, "UNKNOWN");
  EXPECT_EQ(missing.os_version, "UNKNOWN");
  EXPECT_EQ(report_cpu_arch("x86_64"), "x86_64");
  EXPECT_EQ(report_cpu_arch("aarch64"), "arm64");
  EXPECT_EQ(report_cpu_arch("s390x"), "UNKNOWN");
  // Computed once: the same object on every use.
  EXPECT_EQ(&system_texts(), &system_texts());
  auto now = read_memory_and_load();
  EXPECT_GT(now.total_bytes, 0u);
  EXPECT_LE(now.available_bytes, now.total_bytes);
}

TEST(Menu, ChoicesBecomeEventsToEveryWindow) {
  kestrafin::testing::TestApp test(Json{{"community_chat_url", "https://chat.example/invite"}});
  std::vector<std::string> opened;
  std::optional<std::string> open_error;
  // The address is recorded before the outcome is chosen, so failed attempts count too. open_error
  // is captured by reference, which lets the test switch the same opener to failure later.
  UrlOpener opener = [&](const std::string& url) -> Result<void> {
    opened.push_back(url);
    if (open_error) return Error{*open_error};
    return {};
  };
  // Six ids give four events: "unknown" maps to nothing and join_discord goes to the opener.
  for (auto id : {"new", "enable_debug", "report_issue", "share_debug_logs", "unknown", "join_discord"}) {
    handle_menu_event(test.app(), id, opener);
  }
  // Work queued for the UI has to run before the window's events are counted.
  test.ui().run_pending();
  const auto& events = test.window().events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "new_file");
  EXPECT_EQ(events[0].payload, Json(""));  // an empty JSON string, not null
  EXPECT_EQ(events[1].name, "enable_debug_mode");
  EXPECT_EQ(events[2].name, "report_issue");
  ASSERT_TRUE(events[2].payload.is_string());
  // The report travels as a JSON string that itself holds JSON, so the payload is parsed a second
  // time.
  EXPECT_TRUE(Json::parse(events[2].payload.get<std::string>()).contains("Load Average"));
  EXPECT_EQ(events[3].name, "share_debug_logs");
  EXPECT_EQ(Json::parse(events[3].payload.get<std::string>())["App Version"], "1.4.35");
  EXPECT_EQ(opened, std::vector<std::string>{"https://chat.example/invite"});

  open_error = "no browser";
  ::testing::internal::CaptureStderr();
  handle_menu_event(test.app(), "join_discord", opener);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to open Discord link: no browser\n");
  test.ui().run_pending();
  // A failed open is reported on stderr only; the window still has the four earlier events.
  EXPECT_EQ(test.window().events().size(), 4u);
}

}  // namespace
}  // namespace kestrafin::shell
