#pragma once

// An index of step sequences: every function is stored at the node its expanded steps
// lead to, so that matching a run of test steps stops at the first step no function
// continues with.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kestrafin::project {

// Step keys and functions are numbered by the search that owns the trie.
using StepKeyId = std::uint32_t;
using FunctionId = std::uint32_t;

// Most nodes have one or two children, so a short sorted list beats a hash map.
struct FunctionTrieNode {
  std::vector<std::pair<StepKeyId, std::uint32_t>> children;  // step key -> node number, by key
  std::vector<FunctionId> functions;                          // in insertion order
};

class FunctionTrie {
 public:
  FunctionTrie();

  // Stores `function` at the node reached by following `steps` from the root.
  void insert(std::span<const StepKeyId> steps, FunctionId function);

  // The functions stored at the node reached by keys[start..end), or none when no such
  // node exists. Requires start < end <= keys.size().
  std::span<const FunctionId> lookup(std::span<const StepKeyId> keys, std::size_t start, std::size_t end) const;

  // Calls visit(end, functions) for every node on the path of keys[start..], stopping at
  // the first key no stored sequence continues with; `end` is exclusive.
  template <class Visit>
  void walk_from(std::span<const StepKeyId> keys, std::size_t start, Visit&& visit) const {
    std::uint32_t node = 0;
    for (std::size_t at = start; at < keys.size(); ++at) {
      auto next = child(node, keys[at]);
      if (!next) return;
      node = *next;
      if (!nodes_[node].functions.empty()) visit(at + 1, std::span<const FunctionId>(nodes_[node].functions));
    }
  }

  std::size_t node_count() const { return nodes_.size(); }

 private:
  const std::uint32_t* child(std::uint32_t node, StepKeyId key) const;

  std::vector<FunctionTrieNode> nodes_;  // the root is node 0
};

}  // namespace kestrafin::project
