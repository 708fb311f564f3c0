// The search against the expansion and matching rules written out plainly (recursive,
// unbounded), over many small random call graphs with cycles and missing callees.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "project/candidate_search.hpp"

namespace kestrafin::project {
namespace {

using Expanded = std::map<std::string, std::vector<std::string>>;

void expand_plainly(const PageFunction& function, Expanded& done, const PageFunctionMap& scanned,
                    std::vector<std::string>& visiting) {
  // A name is entered in done only once its whole expansion is known, so a missing name means it
  // cannot be expanded, or has not been tried yet.
  if (done.count(function.name)) return;
  std::vector<std::string> steps;
  for (const auto& entry : function.steps) {
    // A ">" marks a call to another function; anything else is a step key and is copied as it is.
    if (entry.find('>') == std::string::npos) {
      steps.push_back(entry);
      continue;
    }
    if (!done.count(entry)) {
      // The callee is already being expanded further up, so this is a cycle. Giving up leaves the
      // whole chain of callers without an entry.
      if (std::find(visiting.begin(), visiting.end(), entry) != visiting.end()) return;
      const PageFunction* callee = scanned.find(entry);
      if (callee == nullptr) return;
      visiting.push_back(entry);
      expand_plainly(*callee, done, scanned, visiting);
      visiting.pop_back();
    }
    auto found = done.find(entry);
    // The callee failed, so its caller fails as well; no partial expansion is kept.
    if (found == done.end()) return;
    steps.insert(steps.end(), found->second.begin(), found->second.end());
  }
  done[function.name] = steps;
}

std::vector<SearchedFunction> search_plainly(const PageFunctionMap& scanned, const std::vector<std::string>& tests) {
  Expanded done;
  for (const auto& function : scanned) {
    // Starting with the function's own name catches a direct call to itself.
    std::vector<std::string> visiting{function.name};
    expand_plainly(function, done, scanned, visiting);
  }
  std::vector<SearchedFunction> proposals;
  // The loops fix the order of the proposals: by start, then by end, then by scan order. Positions
  // count from 1 with the end exclusive, so start 0 and end 2 are reported as 1 and 3.
  for (std::size_t start = 0; start < tests.size(); ++start) {
    for (std::size_t end = start + 1; end <= tests.size(); ++end) {
      std::vector<std::string> run(tests.begin() + static_cast<long>(start), tests.begin() + static_cast<long>(end));
      for (const auto& function : scanned) {
        auto found = done.find(function.name);
        if (found != done.end() && found->second == run) {
          proposals.push_back({start + 1, end + 1, function.name, function.file_path, function.dependencies});
        }
      }
    }
  }
  return proposals;
}

TEST(CandidateOracle, RandomCallGraphsMatchThePlainRules) {
  // The fixed seed makes every run build the same graphs, so a failing round can be repeated.
  std::mt19937 random(20261217);
  const std::vector<std::string> keys{"a", "b", "c", "a", "b", "a"};  // repeats make runs recur
  for (int round = 0; round < 3000; ++round) {
    PageFunctionMap scanned;
    // At most 7 functions of at most 5 entries keep the unbounded expansion affordable: the
    // longest has 5^7, or 78,125, steps.
    int count = 1 + static_cast<int>(random() % 7);
    for (int index = 0; index < count; ++index) {
      PageFunction function{"P > f" + std::to_string(index), {}, "/p/page/P.page.zelt", {}};
      int length = 1 + static_cast<int>(random() % 5);
      for (int step = 0; step < length; ++step) {
        auto roll = random() % 10;
        if (roll < 6) {
          function.steps.push_back(keys[random() % keys.size()]);
          continue;
        }
        // Of ten rolls, six give a key, three call a generated function, which may be itself or a
        // later one, and one calls a function that does not exist.
        std::string callee = roll == 9 ? "P > missing" : "P > f" + std::to_string(random() % count);
        function.steps.push_back(callee);
        function.dependencies.push_back(callee);
      }
      scanned.insert_or_replace(std::move(function));
    }
    std::vector<std::string> tests(random() % 16);
    for (auto& step : tests) step = keys[random() % keys.size()];

    auto resolved = resolve_dependencies(scanned, tests);
    // The order of the proposals is compared too, and the first mismatch ends the test.
    ASSERT_EQ(match_test_steps(scanned, resolved), search_plainly(scanned, tests)) << "round " << round;
  }
}

}  // namespace
}  // namespace kestrafin::project
