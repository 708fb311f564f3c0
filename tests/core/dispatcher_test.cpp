// The dispatcher's reply rules: names, exactly-once replies, faults, ordering.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/dispatcher.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

using testing::TestApp;

std::shared_ptr<CommandRegistry> empty_registry() { return std::make_shared<CommandRegistry>(); }

TEST(Dispatcher, UnknownAndUnboundNamesAreNotFound) {
  TestApp test(Json::object(), empty_registry());
  for (const char* name : {"nope", "Initialize_db", "initialize_db ", "", "machine_info"}) {
    auto result = test.call(name, Json::object());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string("command ") + name + " not found");
  }
}

}  // namespace
}  // namespace kestrafin
