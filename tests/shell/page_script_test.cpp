/*
 * Checks the texts the shell prepares for its page: the address test, the content security policy,
 * the bridge script and the configuration handed to the page. No web view is needed, because the
 * results are plain strings that are searched or parsed. The last test follows one configuration
 * through page_config_json() into bridge_script() and decodes it again to show that nothing was
 * lost.
 */
#include "shell/page_script.hpp"

#include <gtest/gtest.h>

#include <array>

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
  std::string policy = content_security_policy();
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
  // The semicolon belongs to the search: it shows that nothing follows 'self' in this directive.
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
  // Hashes are added after 'self' in the order given, and the directive still ends right after the
  // last one.
  std::array<std::string_view, 2> hashes{"'sha256-AAAA'", "'sha256-BBBB'"};
  EXPECT_NE(content_security_policy(hashes).find("script-src 'self' 'sha256-AAAA' 'sha256-BBBB';"), std::string::npos);
}

TEST(PageScript, TheBridgeScriptCarriesTheKeyAndGuardsItsFrame) {
  auto script = bridge_script("00ff00ff00ff00ff00ff00ff00ff00ff");
  EXPECT_NE(script.find("'00ff00ff00ff00ff00ff00ff00ff00ff'"), std::string::npos);
  // No placeholder may remain, or the page would hold the marker where the key belongs.
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_NE(script.find("invoke('plugin:menu|accelerator'"), std::string::npos);
  EXPECT_NE(script.find("window.location.protocol !== 'kestrafin:' || window.top !== window"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse(text)"), std::string::npos);
}

TEST(PageScript, ThePageGetsItsServiceAddressesAndClientButNoOtherSecret) {
  // The values include hard cases: docs_url holds a quote, a closing script tag and a non-ASCII
  // letter, and download_page_url is a number, which is left out of the result.
  auto config = Config::from_json(Json{{"account_service_url", "http://127.0.0.1:4100"},
                                       {"tool_store_url", "http://127.0.0.1:4200"},
                                       {"oauth_client_id", "client"},
                                       {"oauth_client_secret", "client-secret"},
                                       {"docs_url", "https://docs.example.test/é'</script>"},
                                       {"download_page_url", 7},
                                       {"issue_tracker_project", "QA"},
                                       {"secret_passphrase", "passphrase"},
                                       {"machine_id_key", "machine-key"},
                                       {"issue_tracker_credential", "tracker-credential"},
                                       {"crash_report_endpoint", "https://key@crash.example.test/1"}});
  auto text = page_config_json(config);
  // The whole object is compared, so an extra key fails as surely as a missing one.
  EXPECT_EQ(Json::parse(text), (Json{{"webAppUrl", "http://127.0.0.1:4100"},
                                     {"s3BucketUrl", "http://127.0.0.1:4200"},
                                     {"webAppClientId", "client"},
                                     {"webAppClientSecret", "client-secret"},
                                     {"docsUrl", "https://docs.example.test/é'</script>"},
                                     {"issueProjectKey", "QA"},
                                     {"crashReportEndpoint", "https://key@crash.example.test/1"}}));
  for (std::string_view kept_back : {"passphrase", "machine-key", "tracker-credential"}) {
    EXPECT_EQ(text.find(kept_back), std::string::npos) << kept_back;
  }

  // Placed in the script as a single-quoted string: nothing in it can end the string.
  auto script = bridge_script("00ff00ff00ff00ff00ff00ff00ff00ff", text);
  // The search includes the opening quote, which sets this call apart from JSON.parse(text); 12 is
  // the length of the searched text.
  auto start = script.find("JSON.parse('") + 12;
  auto end = script.find("')", start);
  ASSERT_NE(end, std::string::npos);
  std::string literal = script.substr(start, end - start), decoded;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    ASSERT_NE(literal[i], '\'') << literal;
    ASSERT_NE(literal[i], '<') << literal;
    // Undoes the escaping: "\x27" becomes a single quote. Each escape takes four characters, so i
    // moves by three here and by one in the loop header.
    if (literal[i] == '\\') {
      ASSERT_EQ(literal[i + 1], 'x') << literal;
      decoded += static_cast<char>(std::stoi(literal.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      decoded += literal[i];
    }
  }
  EXPECT_EQ(decoded, text);
  EXPECT_EQ(script.find("@CONFIG@"), std::string::npos);
}

}  // namespace
}  // namespace kestrafin::shell
