/*
 * Stores step sequences as paths through one vector of nodes that refer to each other by number,
 * so links survive when the vector grows.
 */
#include "project/function_trie.hpp"

#include <algorithm>

namespace kestrafin::project {

FunctionTrie::FunctionTrie() : nodes_(1) {}

// Sequences with a common beginning share its nodes. An empty sequence stores the function at the
// root.
void FunctionTrie::insert(std::span<const StepKeyId> steps, FunctionId function) {
  std::uint32_t node = 0;
  for (StepKeyId key : steps) {
    if (const std::uint32_t* next = child(node, key)) {
      node = *next;
      continue;
    }
    auto created = static_cast<std::uint32_t>(nodes_.size());
    auto& children = nodes_[node].children;
    // The key is known to be absent, so pairing it with 0 finds the spot that keeps the list
    // sorted for child()'s binary search.
    children.emplace(std::lower_bound(children.begin(), children.end(), std::pair(key, std::uint32_t{0})), key,
                     created);
    // Comes after the link is stored, because growing nodes_ may invalidate the children
    // reference.
    nodes_.emplace_back();
    node = created;
  }
  nodes_[node].functions.push_back(function);
}

std::span<const FunctionId> FunctionTrie::lookup(std::span<const StepKeyId> keys, std::size_t start,
                                                 std::size_t end) const {
  std::uint32_t node = 0;
  for (std::size_t at = start; at < end; ++at) {
    auto next = child(node, keys[at]);
    if (!next) return {};
    node = *next;
  }
  return nodes_[node].functions;
}

const std::uint32_t* FunctionTrie::child(std::uint32_t node, StepKeyId key) const {
  const auto& children = nodes_[node].children;
  auto found = std::lower_bound(children.begin(), children.end(), key,
                                [](const auto& entry, StepKeyId wanted) { return entry.first < wanted; });
  return found != children.end() && found->first == key ? &found->second : nullptr;
}

}  // namespace kestrafin::project
