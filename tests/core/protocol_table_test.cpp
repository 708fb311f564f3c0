// The generated protocol against the program: every command of the table has a body in the
// registry the program builds, and the optional decoders the shell's module operations use
// treat absent, null, valid and mistyped members alike for every type.

#include <gtest/gtest.h>

#include "app/register_all.hpp"
#include "core/registry.hpp"

namespace kestrafin {
namespace {

TEST(ProtocolTable, EveryCommandIsBoundInTheProgramsRegistry) {
  auto registry = build_command_registry();
  EXPECT_TRUE(registry->unbound().empty()) << "first unbound: " << registry->unbound().front();
  for (const auto& spec : protocol::command_table) {
    const auto* entry = registry->find(spec.name);
    ASSERT_NE(entry, nullptr) << spec.name;
    EXPECT_TRUE(entry->handler) << spec.name;
    EXPECT_FALSE(spec.result.empty()) << spec.name;
  }
}

// Decodes member `value` (or nothing when absent) under key "k" with one optional decoder;
// returns the decoded value as JSON (null for none) or the failure text.
template <class T, class Decoder>
std::string decode_optional(Decoder decode, const std::optional<Json>& value) {
  Json object = Json::object();
  if (value) object["k"] = *value;
  std::optional<T> out;
  if (auto error = decode(object, "op", "k", out)) return *error;
  return arg_to_json(out).dump();
}

TEST(ProtocolTable, OptionalDecodersTakeAbsentAndNullAsNoneAndRefuseOtherTypes) {
  struct Case {
    const char* name;
    std::function<std::string(const std::optional<Json>&)> decode;
    Json valid;
    std::string valid_json;
    Json mistyped;
    std::string reason;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"opt_bool", [](const auto& v) { return decode_optional<bool>(decode_opt_bool, v); }, true, "true", "yes", "invalid type: string \"yes\", expected a boolean"},
      {"opt_u64", [](const auto& v) { return decode_optional<std::uint64_t>(decode_opt_u64, v); }, Json(18446744073709551615ull), "18446744073709551615", -1, "invalid value: integer `-1`, expected u64"},
      {"opt_text_map", [](const auto& v) { return decode_optional<TextMap>(decode_opt_text_map, v); }, Json{{"b", "2"}, {"a", "1"}}, R"({"b":"2","a":"1"})", Json{{"a", 1}}, "invalid type: integer `1`, expected a string"},
      {"opt_json", [](const auto& v) { return decode_optional<Json>(decode_opt_json, v); }, Json::array({1, "x"}), R"([1,"x"])", nullptr, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(std::nullopt), "null");
    EXPECT_EQ(c.decode(Json(nullptr)), "null");
    EXPECT_EQ(c.decode(c.valid), c.valid_json);
    if (!c.reason.empty()) {
      EXPECT_EQ(c.decode(c.mistyped), "invalid args `k` for command `op`: " + c.reason);
    }
  }
}

}  // namespace
}  // namespace kestrafin
