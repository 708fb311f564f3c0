// Argument decoding of every command in the protocol table, through the real dispatcher
// with spy bodies: valid arguments reach the body unchanged, and each missing, null or
// mistyped argument is refused with the exact text, naming the first failing key, before
// the body runs.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "support/test_app.hpp"

namespace kestrafin {
namespace {

using testing::TestApp;

// ArgType::Json is not listed here although it accepts null: its key must still be present, and a
// missing one is refused like that of a required argument.
bool is_optional(ArgType type) {
  return type == ArgType::OptText || type == ArgType::OptU32 || type == ArgType::OptTexts;
}
// Table entries of these types are not part of the caller's JSON, so the tests neither send them
// nor expect them to be named in an error.
bool is_implicit(ArgType type) { return type == ArgType::Handle || type == ArgType::Window; }

// The values sit at the edges where decoding could change them: the largest u32 and u64, which
// narrowing or a detour through double would spoil, and a zero and an empty array for optionals,
// which must not turn into null.
Json valid_value(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "some text";
    case ArgType::Bool:
      return true;
    case ArgType::U32:
      return 4294967295u;
    case ArgType::U64:
      return 18446744073709551615ull;
    case ArgType::OptText:
      return "optional";
    case ArgType::OptU32:
      return 0;
    case ArgType::Texts:
      return Json::array({"a", "b"});
    case ArgType::OptTexts:
      return Json::array();
    case ArgType::TextMap:
      return Json{{"k", "v"}, {"a", "b"}};
    case ArgType::JsonMap:
      return Json{{"m", 1}, {"n", Json::array({true})}};
    case ArgType::Json:
      return Json{{"any", Json::array({1, "x", nullptr})}};
    default:
      return nullptr;
  }
}

// A wrong value for each type, and how the reason must begin.
std::pair<Json, std::string> invalid_value(ArgType type) {
  // The wording tells two faults apart: "invalid type" for the wrong kind of value, and "invalid
  // value" for an integer out of range, such as -1. For lists and maps the reason describes the
  // bad element, not the container, so the second element of ["a", 1] gives the text about integer
  // `1`.
  switch (type) {
    case ArgType::Text:
      return {Json(12), "invalid type: integer `12`, expected a string"};
    case ArgType::Bool:
      return {Json("true"), "invalid type: string \"true\", expected a boolean"};
    case ArgType::U32:
      return {Json(-1), "invalid value: integer `-1`, expected u32"};
    case ArgType::U64:
      return {Json(12.5), "invalid type: floating point `12.5`, expected u64"};
    case ArgType::OptText:
      return {Json(5), "invalid type: integer `5`, expected a string"};
    case ArgType::OptU32:
      return {Json(1.5), "invalid type: floating point `1.5`, expected u32"};
    case ArgType::Texts:
      return {Json::array({"a", 1}), "invalid type: integer `1`, expected a string"};
    case ArgType::OptTexts:
      return {Json::array({1}), "invalid type: integer `1`, expected a string"};
    case ArgType::TextMap:
      return {Json{{"k", 1}}, "invalid type: integer `1`, expected a string"};
    case ArgType::JsonMap:
      return {Json::array(), "invalid type: sequence, expected a map"};
    // ArgType::Json ends here because it has no wrong value; the test of mistyped arguments skips
    // it along with the implicit types.
    default:
      return {nullptr, ""};
  }
}

// Asynchronous bodies run on other threads than the test, so the counter is atomic and the map is
// guarded by the mutex.
struct Spy {
  std::atomic<int> runs{0};
  std::map<std::string, Json> last;  // command -> decoded arguments
  std::mutex mutex;
};

// Binds a spy body to every command: it counts its runs and echoes its decoded arguments.
std::shared_ptr<CommandRegistry> spy_registry(Spy& spy) {
  auto registry = std::make_shared<CommandRegistry>();
  // The lambda is a template because each command has its own Args type and encode function, so
  // binding needs the command as a type, not just as a name. The bodies keep a reference to the
  // spy, which therefore has to outlive the registry.
  cmd::for_each_command([&]<class Cmd>() {
    registry->bind<Cmd>([&spy](CommandContext&, const typename Cmd::Args& args) -> Outcome {
      ++spy.runs;
      std::lock_guard lock(spy.mutex);
      spy.last[std::string(Cmd::name)] = Cmd::encode(args);
      // Returning the arguments encoded again lets a test compare the reply with what it sent, and
      // so check decoding in both directions.
      return Cmd::encode(args);
    });
  });
  return registry;
}

// Fills in the optional arguments too, so a test can spoil a single key and know that any error
// must be about that one.
Json all_valid(const CommandSpec& spec) {
  Json args = Json::object();
  for (const auto& arg : spec.args) {
    if (!is_implicit(arg.type)) args[std::string(arg.key)] = valid_value(arg.type);
  }
  return args;
}

std::string invalid_args(std::string_view key, std::string_view command, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason;
}

// The key appears twice in the full text. For projPath of initialize_db it reads as in the first
// check of DocumentedExamples, which spells the text out and so also checks this helper.
std::string missing(std::string_view key, std::string_view command) {
  return invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

class DecodingTable : public ::testing::Test {
 protected:
  // Must be declared before the app: members are built in this order and destroyed in reverse, so
  // the spy exists before the bodies are bound to it and is still there while the app shuts down.
  Spy spy;
  TestApp test{Json::object(), spy_registry(spy)};
};

// Names go into a set, so a name used twice would lower the count. Adding a command or changing
// its mode means changing these numbers as well.
TEST_F(DecodingTable, TableHasTheProtocolsSixtyOneCommands) {
  std::set<std::string_view> names;
  int sync = 0;
  for (const auto& spec : protocol::command_table) {
    names.insert(spec.name);
    sync += spec.mode == Mode::sync;
  }
  EXPECT_EQ(names.size(), 61u);
  EXPECT_EQ(sync, 27);
}

TEST_F(DecodingTable, ValidArgumentsReachTheBodyUnchanged) {
  for (const auto& spec : protocol::command_table) {
    Json args = all_valid(spec);
    args["unreadMember"] = "ignored";  // members a command does not read are ignored
    auto result = test.call(std::string(spec.name), args);
    ASSERT_TRUE(result.ok) << spec.name << ": " << result.error;
    // The echo holds just the command's own arguments, so the extra member is taken out before the
    // comparison.
    args.erase("unreadMember");
    EXPECT_EQ(result.value, args) << spec.name;
  }
}

// The first required key in table order must be the one named, even when several are missing.
// Commands with optional or implicit arguments alone must run on an empty object.
TEST_F(DecodingTable, EmptyObjectNamesTheFirstRequiredKey) {
  for (const auto& spec : protocol::command_table) {
    const ArgSpec* first = nullptr;
    for (const auto& arg : spec.args) {
      if (!is_implicit(arg.type) && !is_optional(arg.type)) {
        first = &arg;
        break;
      }
    }
    // The spy counts a run before the body replies, so by the time the call returns, an unchanged
    // counter shows that the body was not reached.
    int runs_before = spy.runs;
    auto result = test.call(std::string(spec.name), Json::object());
    if (!first) {
      EXPECT_TRUE(result.ok) << spec.name << " has no required argument and must run";
      continue;
    }
    EXPECT_FALSE(result.ok) << spec.name;
    EXPECT_EQ(result.error, missing(first->key, spec.name));
    EXPECT_EQ(spy.runs, runs_before) << spec.name << ": the body ran";
  }
}

// Removes one key at a time from otherwise valid arguments, which reaches the later keys that the
// empty object can't show.
TEST_F(DecodingTable, EachMissingRequiredKeyIsNamed) {
  for (const auto& spec : protocol::command_table) {
    for (const auto& arg : spec.args) {
      if (is_implicit(arg.type) || is_optional(arg.type)) continue;
      Json args = all_valid(spec);
      args.erase(std::string(arg.key));
      auto result = test.call(std::string(spec.name), args);
      EXPECT_EQ(result.error, missing(arg.key, spec.name));
    }
  }
}

// Optional arguments are included: they may be absent or null, but a value of the wrong type is
// refused and not treated as absent.
TEST_F(DecodingTable, EachMistypedArgumentIsNamedAndTheBodyDoesNotRun) {
  for (const auto& spec : protocol::command_table) {
    for (const auto& arg : spec.args) {
      if (is_implicit(arg.type) || arg.type == ArgType::Json) continue;
      auto [bad, reason] = invalid_value(arg.type);
      Json args = all_valid(spec);
      args[std::string(arg.key)] = bad;
      int runs_before = spy.runs;
      auto result = test.call(std::string(spec.name), args);
      EXPECT_EQ(result.error, invalid_args(arg.key, spec.name, reason));
      EXPECT_EQ(spy.runs, runs_before);
    }
  }
}

// Every argument that names a file or folder refuses a NUL, which the system would cut
// the path at ("/etc/hostname\0.apk" read as "/etc/hostname"); other texts keep it.
TEST_F(DecodingTable, PathArgumentsWithANulAreRefused) {
  // The NUL is added as a single character because a std::string built from a literal ends at the
  // first NUL. The result keeps its real length, with ".apk" after the NUL.
  const std::string cut = std::string("/etc/hostname") + '\0' + ".apk";
  std::set<std::string> refused_keys;
  for (const auto& spec : protocol::command_table) {
    for (const auto& arg : spec.args) {
      if (arg.type != ArgType::Text && arg.type != ArgType::OptText) continue;
      Json args = all_valid(spec);
      args[std::string(arg.key)] = cut;
      int runs_before = spy.runs;
      auto result = test.call(std::string(spec.name), args);
      // Both outcomes are allowed here, since the table types do not tell a path from another
      // text. The refused keys are gathered and compared as a whole below, so a key that gains or
      // loses the check changes the set and fails the test. A new path argument has to be added
      // there.
      if (!result.ok) {
        EXPECT_EQ(result.error, invalid_args(arg.key, spec.name, "the path holds a NUL character"));
        EXPECT_EQ(spy.runs, runs_before);
        refused_keys.insert(std::string(arg.key));
      }
    }
  }
  EXPECT_EQ(refused_keys, (std::set<std::string>{"basePath", "dirPath", "filePath", "logFile", "privateKeyFile",
                                                 "projPath", "publicKeyFile", "repoPath", "targetPath"}));
}

// One null has three outcomes: an optional argument becomes absent, a JSON argument keeps the null
// as its value, and the other types refuse it.
TEST_F(DecodingTable, NullMeansAbsentForOptionalsAndNullForJsonValues) {
  for (const auto& spec : protocol::command_table) {
    for (const auto& arg : spec.args) {
      if (is_implicit(arg.type)) continue;
      Json args = all_valid(spec);
      args[std::string(arg.key)] = nullptr;
      auto result = test.call(std::string(spec.name), args);
      if (is_optional(arg.type) || arg.type == ArgType::Json) {
        ASSERT_TRUE(result.ok) << spec.name << "." << arg.key << ": " << result.error;
        EXPECT_TRUE(result.value[std::string(arg.key)].is_null());
      } else {
        // Only the start is compared, because the expected type that follows differs from argument
        // to argument.
        EXPECT_EQ(result.error.rfind(invalid_args(arg.key, spec.name, "invalid type: null, expected "), 0), 0u)
            << result.error;
      }
    }
  }
}

TEST_F(DecodingTable, OptionalArgumentsMayBeAbsent) {
  auto result = test.call("store_creds", {{"projId", "p"}});
  ASSERT_TRUE(result.ok) << result.error;
  // Absent optionals come back as null members, so the echo has the same set of keys whether they
  // were sent or not.
  EXPECT_EQ(result.value, (Json{{"projId", "p"},
                                {"username", nullptr},
                                {"password", nullptr},
                                {"publicKeyFile", nullptr},
                                {"privateKeyFile", nullptr},
                                {"passphrase", nullptr},
                                {"apiToken", nullptr},
                                {"projectId", nullptr}}));
  result =
      test.call("get_candidate_fns",
                {{"projPath", "p"}, {"testSteps", {"s"}}, {"syntaxPatterns", Json::object()}, {"testCaseType", "t"}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.value["pages"].is_null());
}

// Integers: whole numbers in range only, never from text, fractions or exponents.
TEST_F(DecodingTable, IntegerRules) {
  struct Row {
    std::string json;
    std::string reason;  // empty: accepted
  };
  // 4294967295 is the largest u32 and the next number is refused. 1e3 and 12.0 are whole in value,
  // but the JSON parser reads them as floating point, so they are refused by kind; the message
  // shows the parsed number, `1000.0`, not the text as written.
  const Row u32_rows[] = {
      {"0", ""},
      {"4294967295", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32"},
      {"12.0", "invalid type: floating point `12.0`, expected u32"},
      {"\"12\"", "invalid type: string \"12\", expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[1]", "invalid type: sequence, expected u32"},
  };
  for (const auto& row : u32_rows) {
    auto result = test.call("kill_process_with_children", {{"pid", Json::parse(row.json)}});
    if (row.reason.empty()) {
      EXPECT_TRUE(result.ok) << row.json;
    } else {
      EXPECT_EQ(result.error, invalid_args("pid", "kill_process_with_children", row.reason));
    }
  }
  const Row u64_rows[] = {
      {"12", ""},
      {"18446744073709551615", ""},
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64"},
      {"\"12\"", "invalid type: string \"12\", expected u64"},
  };
  for (const auto& row : u64_rows) {
    Json args = {{"projId", "p"}, {"repoPath", "r"}, {"pullNumber", Json::parse(row.json)}};
    auto result = test.call("get_pr_files", args);
    if (row.reason.empty()) {
      ASSERT_TRUE(result.ok) << row.json;
      // Comparing the echoed number matters for the largest u64: through a double,
      // 18446744073709551615 would be rounded up to 18446744073709551616.
      EXPECT_EQ(result.value["pullNumber"], Json::parse(row.json));
    } else {
      EXPECT_EQ(result.error, invalid_args("pullNumber", "get_pr_files", row.reason));
    }
  }
  // An optional integer follows the same range rule, so -1 is an error and does not mean "no
  // limit".
  auto result = test.call("get_kestrafin_session_snapshot", {{"testSessionId", "s"}, {"stepsLimit", -1}});
  EXPECT_EQ(result.error,
            invalid_args("stepsLimit", "get_kestrafin_session_snapshot", "invalid value: integer `-1`, expected u32"));
}

// Orders and examples given for specific commands.
TEST_F(DecodingTable, DocumentedExamples) {
  EXPECT_EQ(test.call("initialize_db", Json::object()).error,
            "invalid args `projPath` for command `initialize_db`: command initialize_db missing required key projPath");
  EXPECT_EQ(test.call("create_nodes", {{"projPath", "p"}}).error, missing("nodeId", "create_nodes"));
  // Both arguments are at fault here, projPath mistyped and nodeId missing. The first in table
  // order is reported, whichever kind of fault it has.
  EXPECT_EQ(test.call("create_nodes", {{"projPath", 1}})
                .error.rfind("invalid args `projPath` for command `create_nodes`: invalid type: ", 0),
            0u);
  EXPECT_EQ(test.call("pull_changes", {{"repoPath", "r"}, {"branchName", "b"}}).error,
            "invalid args `projId` for command `pull_changes`: command pull_changes missing required key projId");
  // With nothing given, these commands must name projId before any other key they require.
  for (const char* name : {"pull_changes", "push_changes", "check_auth", "get_prs", "get_pr_files",
                           "get_file_from_branch", "get_diff_from_branch_file"}) {
    EXPECT_EQ(test.call(name, Json::object()).error, missing("projId", name));
  }
  EXPECT_EQ(test.call("ping", {{"allowRetry", "true"}}).error,
            invalid_args("allowRetry", "ping", "invalid type: string \"true\", expected a boolean"));
  EXPECT_TRUE(test.call("ping", {{"allowRetry", false}}).ok);
  EXPECT_EQ(test.call("update_fnnodes_by_id", {{"projPath", "p"}, {"updatedParams", Json::array()}}).error,
            invalid_args("updatedParams", "update_fnnodes_by_id", "invalid type: sequence, expected a map"));
  // An explicit null for the token is a valid call, and it reaches the body as null.
  auto saved = test.call("save_token", {{"token", nullptr}});
  ASSERT_TRUE(saved.ok);
  EXPECT_TRUE(saved.value["token"].is_null());
  EXPECT_TRUE(test.call("get_ide_min_version", Json{{"anything", 1}}).ok);
}

}  // namespace
}  // namespace kestrafin
