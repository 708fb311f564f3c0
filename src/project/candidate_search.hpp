#pragma once

// Proposes existing page functions for a run of test steps: every function whose body,
// with its calls expanded, equals a contiguous run of the steps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "project/function_trie.hpp"
#include "project/page_function_utils.hpp"
#include "protocol/commands.gen.hpp"

namespace kestrafin::project {

using CandidateSearchArgs = cmd::GetCandidateFns::Args;

// One proposal: the run testSteps[startIdx - 1 .. endIdx - 1) equals the function's steps.
struct SearchedFunction {
  std::uint64_t startIdx = 0;
  std::uint64_t endIdx = 0;
  std::string funcName;
  std::string filepath;
  std::vector<std::string> dependencies;  // direct callees only
  bool operator==(const SearchedFunction&) const = default;
};

Json to_json(const SearchedFunction& proposal);
Json to_json(const std::vector<SearchedFunction>& proposals);

// The JSON text of the proposals, as to_json_text(to_json(proposals)) writes it, without
// building the JSON value; nothing when a text in them is not valid UTF-8.
std::optional<std::string> proposals_json_text(const std::vector<SearchedFunction>& proposals);

// Functions whose expanded steps could match a run of the test steps, in scan order.
// Expansion stops as soon as it cannot match any more (longer than the test steps, or a
// step key the test steps do not hold); a function that calls a missing name, takes part
// in a cycle of calls, or calls such a function is left out too.
struct ResolvedFunctions {
  std::vector<StepKeyId> test_steps;          // the test steps by key number
  std::vector<FunctionId> functions;          // positions in the scanned map
  std::vector<std::vector<StepKeyId>> steps;  // expanded steps of each, by key number
};

ResolvedFunctions resolve_dependencies(const PageFunctionMap& scanned, const std::vector<std::string>& test_steps);

// Every proposal, by start, then end, then the functions' scan order.
std::vector<SearchedFunction> match_test_steps(const PageFunctionMap& scanned, const ResolvedFunctions& resolved);

// Scan, expand, index and match, on the calling thread.
std::vector<SearchedFunction> find_candidate_functions(const CandidateSearchArgs& args);

// The search on a thread of its own; the caller waits for it. Never fails: anything that
// keeps the search from finishing gives an empty list.
std::vector<SearchedFunction> get_candidate_fns(CandidateSearchArgs args);

}  // namespace kestrafin::project
