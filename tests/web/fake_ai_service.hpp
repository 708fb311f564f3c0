// The stand-in AI service (fakes/ai_service.mjs) under node on 127.0.0.1 for the end-to-end
// runs: it logs every message it receives into a file and is ended by its pid.
#pragma once

#include <filesystem>
#include <string>

#include "support/node_stand_in.hpp"

namespace kestrafin::web::testing {

class FakeAiService {
 public:
  explicit FakeAiService(const std::filesystem::path& log)
      : service_("the AI stand-in", "/usr/bin/node",
                 std::string(KESTRAFIN_SOURCE_DIR) + "/tests/web/fakes/ai_service.mjs",
                 {std::string(KESTRAFIN_SOURCE_DIR) + "/web", log.string()}) {}

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(service_.port()) + "/"; }

 private:
  kestrafin::testing::NodeStandIn service_;
};

}  // namespace kestrafin::web::testing
