/*
 * Proposes page functions whose bodies, with their calls expanded, equal a contiguous run of the
 * test steps. The steps are first turned into key numbers, and an automaton over those numbers
 * cuts off the depth-first expansion of each scanned function as soon as it leaves every run. The
 * surviving step lists go into a trie, which is walked from each start position to yield the
 * proposals. The key numbers mean something only within one ResolvedFunctions, since they are
 * assigned afresh from its test steps. The command's entry point runs all this on a separate
 * thread and receives the list through a promise.
 */
#include "project/candidate_search.hpp"

#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/json_text.hpp"
#include "core/text.hpp"

namespace kestrafin::project {
namespace {

// in_progress marks exactly the functions that have a frame on the stack, which is how a cycle is
// noticed. The last two values are final.
enum class Expansion : std::uint8_t { not_started, in_progress, matchable, unmatchable };

// Which sequences of step keys occur as runs of the test steps: an automaton of all their
// suffixes, in which a sequence can be extended by a key exactly when the longer sequence
// still occurs. Linear in the number of test steps.
class TestStepRuns {
 public:
  using State = std::uint32_t;
  static constexpr State start = 0;

  explicit TestStepRuns(const std::vector<StepKeyId>& steps) {
    nodes_.push_back(Node{0, -1, {}});
    State last = start;
    for (StepKeyId key : steps) last = add(last, key);
  }

  // The state after `state` extended by `key`, or nothing when that run does not occur.
  std::optional<State> extend(State state, StepKeyId key) const {
    // A linear scan is enough to be exact: set_edge keeps at most one edge per key in a state.
    for (const auto& [edge_key, target] : nodes_[state].next) {
      if (edge_key == key) return target;
    }
    return std::nullopt;
  }

 private:
  // `length` is that of the longest run ending in this state. `link` leads to the state of its
  // longest suffix held elsewhere, and is -1 for the start state, which ends each walk along the
  // links.
  struct Node {
    std::size_t length;
    std::int64_t link;
    std::vector<std::pair<StepKeyId, State>> next;
  };

  void set_edge(State from, StepKeyId key, State to) {
    for (auto& [edge_key, target] : nodes_[from].next) {
      if (edge_key == key) {
        target = to;
        return;
      }
    }
    nodes_[from].next.emplace_back(key, to);
  }

  State add(State last, StepKeyId key) {
    auto current = static_cast<State>(nodes_.size());
    nodes_.push_back(Node{nodes_[last].length + 1, -1, {}});
    std::int64_t from = last;
    // Every suffix of the old text that could not yet be followed by `key` now can, so the walk
    // adds the missing edge and stops at the first suffix that already has one.
    while (from >= 0 && !extend(static_cast<State>(from), key)) {
      set_edge(static_cast<State>(from), key, current);
      from = nodes_[static_cast<State>(from)].link;
    }
    if (from < 0) {
      nodes_[current].link = start;
      return current;
    }
    State reached = *extend(static_cast<State>(from), key);
    // The reached state's longest run is just this suffix plus `key`, so it can serve as the link
    // unchanged.
    if (nodes_[static_cast<State>(from)].length + 1 == nodes_[reached].length) {
      nodes_[current].link = reached;
      return current;
    }
    // The reached state also stands for longer runs that do not end here, so the shorter ones are
    // split off into a clone. For keys 0, 1, 1 the last step finds the start state leading by 1 to
    // state 2 of length 2; clone 4 gets length 1, start's edge moves to it, and states 2 and 3
    // link to it.
    auto clone = static_cast<State>(nodes_.size());
    Node copy = nodes_[reached];
    copy.length = nodes_[static_cast<State>(from)].length + 1;
    nodes_.push_back(std::move(copy));
    while (from >= 0 && extend(static_cast<State>(from), key) == reached) {
      set_edge(static_cast<State>(from), key, clone);
      from = nodes_[static_cast<State>(from)].link;
    }
    nodes_[reached].link = clone;
    nodes_[current].link = clone;
    return current;
  }

  std::vector<Node> nodes_;
};

struct Frame {
  FunctionId function;
  // Advances only once an entry's keys are appended, so a frame that waited for a callee looks at
  // the same call again.
  std::size_t next_step = 0;
  std::vector<StepKeyId> steps;
  TestStepRuns::State run = TestStepRuns::start;  // where `steps` stand among the test steps' runs
};

// Numbers distinct step texts in order of first appearance: the steps A, B, A become 0, 1, 0. A
// repeated text leaves the map unchanged, so the numbers stay dense.
class KeyNumbers {
 public:
  explicit KeyNumbers(const std::vector<std::string>& test_steps, std::vector<StepKeyId>& numbered) {
    numbered.reserve(test_steps.size());
    for (const auto& step : test_steps) {
      auto [found, added] = numbers_.emplace(step, static_cast<StepKeyId>(numbers_.size()));
      numbered.push_back(found->second);
    }
  }

  const StepKeyId* find(const std::string& key) const {
    auto found = numbers_.find(key);
    return found == numbers_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, StepKeyId> numbers_;
};

bool is_call(std::string_view entry) { return entry.find('>') != std::string_view::npos; }

// Depth-first expansion with an explicit stack, so a long chain of calls cannot exhaust
// the thread's stack. Every function is expanded at most once; its outcome (steps, or
// unmatchable) does not depend on who calls it. An expansion stops as soon as it is no
// longer a run of the test steps: nothing it grows into could match.
class Expander {
 public:
  Expander(const PageFunctionMap& scanned, const KeyNumbers& keys, const TestStepRuns& runs)
      : scanned_(scanned),
        keys_(keys),
        runs_(runs),
        state_(scanned.size(), Expansion::not_started),
        expanded_(scanned.size()) {}

  void expand(FunctionId root) {
    if (state_[root] != Expansion::not_started) return;
    start(root);
    while (!stack_.empty()) step();
  }

  Expansion state(FunctionId function) const { return state_[function]; }
  std::vector<StepKeyId>& expanded(FunctionId function) { return expanded_[function]; }

 private:
  void start(FunctionId function) {
    state_[function] = Expansion::in_progress;
    // Pushing may reallocate the stack and leave a caller's Frame reference dangling, so step()
    // returns straight after calling this.
    stack_.push_back(Frame{function, 0, {}});
  }

  // The steps are moved out before the pop destroys the frame; callers must not touch their frame
  // reference afterwards.
  void finish(Expansion outcome) {
    Frame& frame = stack_.back();
    state_[frame.function] = outcome;
    if (outcome == Expansion::matchable) expanded_[frame.function] = std::move(frame.steps);
    stack_.pop_back();
  }

  // On failure `run` may already have advanced part of the way, which is harmless only because
  // step() then finishes the frame as unmatchable.
  bool append(Frame& frame, std::span<const StepKeyId> keys) {
    for (StepKeyId key : keys) {
      auto next = runs_.extend(frame.run, key);
      if (!next) return false;
      frame.run = *next;
    }
    frame.steps.insert(frame.steps.end(), keys.begin(), keys.end());
    ++frame.next_step;
    return true;
  }

  void step() {
    Frame& frame = stack_.back();
    const auto& entries = scanned_.at(frame.function).steps;
    // Also true at once for a function without entries, which ends up matchable with no steps.
    if (frame.next_step == entries.size()) return finish(Expansion::matchable);
    const std::string& entry = entries[frame.next_step];
    if (!is_call(entry)) {
      const StepKeyId* key = keys_.find(entry);
      if (key == nullptr || !append(frame, std::span<const StepKeyId>(key, 1))) finish(Expansion::unmatchable);
      return;
    }
    auto callee = scanned_.index_of(entry);
    if (!callee) return finish(Expansion::unmatchable);
    auto id = static_cast<FunctionId>(*callee);
    switch (state_[id]) {
      case Expansion::not_started:
        return start(id);  // this frame resumes at the same call once the callee is done
      case Expansion::matchable:
        if (!append(frame, expanded_[id])) finish(Expansion::unmatchable);
        return;
      case Expansion::in_progress:  // the call leads back into a function being expanded
      case Expansion::unmatchable:
        // With A calling B and B calling A, B meets A in progress and fails; A then resumes, finds
        // B unmatchable and fails too.
        return finish(Expansion::unmatchable);
    }
  }

  const PageFunctionMap& scanned_;
  const KeyNumbers& keys_;
  const TestStepRuns& runs_;
  std::vector<Expansion> state_;
  std::vector<std::vector<StepKeyId>> expanded_;
  std::vector<Frame> stack_;
};

void candidate_search_thread(CandidateSearchArgs args, std::promise<std::vector<SearchedFunction>> channel) {
  try {
    // If this throws, the promise is destroyed without a value, and the waiting future reports
    // that as a std::future_error.
    channel.set_value(find_candidate_functions(args));
  } catch (...) {
    // Nothing is sent; the waiting command answers an empty list.
  }
}

}  // namespace

Json to_json(const SearchedFunction& proposal) {
  Json object = Json::object();
  object["startIdx"] = proposal.startIdx;
  object["endIdx"] = proposal.endIdx;
  object["funcName"] = proposal.funcName;
  object["filepath"] = proposal.filepath;
  object["dependencies"] = proposal.dependencies;
  return object;
}

Json to_json(const std::vector<SearchedFunction>& proposals) {
  Json list = Json::array();
  for (const auto& proposal : proposals) list.push_back(to_json(proposal));
  return list;
}

std::optional<std::string> proposals_json_text(const std::vector<SearchedFunction>& proposals) {
  std::string text = "[";
  for (const auto& proposal : proposals) {
    if (!is_valid_utf8(proposal.funcName) || !is_valid_utf8(proposal.filepath)) return std::nullopt;
    // Only the opening bracket is present before the first proposal, so a longer text means a
    // comma is due.
    if (text.size() > 1) text.push_back(',');
    text.append("{\"startIdx\":");
    append_json_number(text, proposal.startIdx);
    text.append(",\"endIdx\":");
    append_json_number(text, proposal.endIdx);
    text.append(",\"funcName\":");
    append_json_string(text, proposal.funcName);
    text.append(",\"filepath\":");
    append_json_string(text, proposal.filepath);
    text.append(",\"dependencies\":[");
    for (std::size_t i = 0; i < proposal.dependencies.size(); ++i) {
      if (!is_valid_utf8(proposal.dependencies[i])) return std::nullopt;
      if (i > 0) text.push_back(',');
      append_json_string(text, proposal.dependencies[i]);
    }
    text.append("]}");
  }
  text.push_back(']');
  return text;
}

ResolvedFunctions resolve_dependencies(const PageFunctionMap& scanned, const std::vector<std::string>& test_steps) {
  ResolvedFunctions resolved;
  // Fills resolved.test_steps, so it has to come before the automaton is built from them.
  KeyNumbers keys(test_steps, resolved.test_steps);
  TestStepRuns runs(resolved.test_steps);
  Expander expander(scanned, keys, runs);
  for (std::size_t function = 0; function < scanned.size(); ++function) {
    expander.expand(static_cast<FunctionId>(function));
  }
  for (std::size_t function = 0; function < scanned.size(); ++function) {
    auto id = static_cast<FunctionId>(function);
    if (expander.state(id) != Expansion::matchable) continue;
    resolved.functions.push_back(id);
    // Moving the steps out is possible only after the first loop has expanded everything, because
    // callers copy their callees' lists.
    resolved.steps.push_back(std::move(expander.expanded(id)));
  }
  return resolved;
}

std::vector<SearchedFunction> match_test_steps(const PageFunctionMap& scanned, const ResolvedFunctions& resolved) {
  FunctionTrie trie;
  for (std::size_t position = 0; position < resolved.functions.size(); ++position) {
    // The trie stores positions in `resolved`, not scan ids, so a hit is mapped back through
    // resolved.functions.
    trie.insert(resolved.steps[position], static_cast<FunctionId>(position));
  }
  std::vector<SearchedFunction> proposals;
  const std::span<const StepKeyId> steps(resolved.test_steps);
  for (std::size_t start = 0; start < steps.size(); ++start) {
    trie.walk_from(steps, start, [&](std::size_t end, std::span<const FunctionId> found) {
      for (FunctionId position : found) {
        const PageFunction& function = scanned.at(resolved.functions[position]);
        // `end` is exclusive and both indexes become one-based: a match of the zero-based steps 1
        // and 2 has start 1 and end 3, and is reported as 2 and 4.
        proposals.push_back(
            SearchedFunction{start + 1, end + 1, function.name, function.file_path, function.dependencies});
      }
    });
  }
  return proposals;
}

std::vector<SearchedFunction> find_candidate_functions(const CandidateSearchArgs& args) {
  if (args.testSteps.empty()) return {};
  // The input points into `args`, which outlives the scan.
  PageScanInput input{args.projPath, args.testCaseType, args.pages, &args.syntaxPatterns};
  PageFunctionMap scanned = scan_page_functions(input);
  ResolvedFunctions resolved = resolve_dependencies(scanned, args.testSteps);
  return match_test_steps(scanned, resolved);
}

std::vector<SearchedFunction> get_candidate_fns(CandidateSearchArgs args) {
  std::promise<std::vector<SearchedFunction>> channel;
  // The future must be taken before the promise is moved into the thread.
  auto receiver = channel.get_future();
  try {
    std::thread search(candidate_search_thread, std::move(args), std::move(channel));
    search.join();
  } catch (const std::system_error&) {
    return {};  // the thread could not be started (or joined)
  }
  try {
    return receiver.get();
  } catch (const std::future_error&) {
    return {};  // the search ended without sending its list
  }
}

}  // namespace kestrafin::project
