#include "shell/page_script.hpp"

#include <gtest/gtest.h>

namespace kestrafin::shell {
namespace {

TEST(PageScript, OnlyThePackedOriginCountsAsOurPage) {
  struct Case {
    std::string_view uri;
    bool ours;
  };
  for (auto [uri, ours] : std::initializer_list<Case>{
           {"kestrafin://app/index.html", true},
           {"kestrafin://app", true},
           {"kestrafin://app/settings?tab=1", true},
           {"kestrafin://application/index.html", false},
           {"kestrafin://app.evil.com/", false},
           {"kestrafin://other/", false},
           {"https://app/", false},
           {"about:blank", false},
           {"", false},
       }) {
    EXPECT_EQ(is_app_address(uri), ours) << uri;
  }
}

TEST(PageScript, ThePolicyAllowsOnlyOurScriptsAndNoEval) {
  std::string_view policy = content_security_policy();
  EXPECT_NE(policy.find("default-src 'self'"), std::string_view::npos);
  EXPECT_NE(policy.find("script-src 'self';"), std::string_view::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string_view::npos);
  EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string_view::npos);
}

TEST(PageScript, TheBridgeScriptCarriesTheKeyAndGuardsItsFrame) {
  auto script = bridge_script("00ff00ff00ff00ff00ff00ff00ff00ff");
  EXPECT_NE(script.find("'00ff00ff00ff00ff00ff00ff00ff00ff'"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_NE(script.find("window.location.protocol !== 'kestrafin:' || window.top !== window"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse(text)"), std::string::npos);
}

}  // namespace
}  // namespace kestrafin::shell
