#include "project/function_trie.hpp"

namespace kestrafin::project {

FunctionTrie::FunctionTrie() : nodes_(1) {}

void FunctionTrie::insert(std::span<const StepKeyId> steps, FunctionId function) {
  std::uint32_t node = 0;
  for (StepKeyId key : steps) {
    auto found = nodes_[node].children.find(key);
    if (found != nodes_[node].children.end()) {
      node = found->second;
      continue;
    }
    auto created = static_cast<std::uint32_t>(nodes_.size());
    nodes_[node].children.emplace(key, created);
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
  auto found = children.find(key);
  return found == children.end() ? nullptr : &found->second;
}

}  // namespace kestrafin::project
