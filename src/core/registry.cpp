/*
 * Holds one entry per protocol command from construction on, and lets handlers be filled in later
 * but never replaced. Keys and spec pointers refer to the protocol table itself, not to copies.
 */
#include "core/registry.hpp"

namespace kestrafin {

CommandRegistry::CommandRegistry() {
  for (const auto& spec : protocol::command_table) entries_.emplace(spec.name, Entry{&spec, {}});
}

void CommandRegistry::bind_handler(std::string_view name, CommandHandler handler) {
  auto it = entries_.find(name);
  if (it == entries_.end())
    throw std::logic_error("binding a command that is not in the protocol: " + std::string(name));
  if (it->second.handler) throw std::logic_error("command bound twice: " + std::string(name));
  it->second.handler = std::move(handler);
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  auto it = entries_.find(name);
  // A known name without a handler looks the same to the caller as an unknown one.
  if (it == entries_.end() || !it->second.handler) return nullptr;
  return &it->second;
}

// Walks the table rather than the map, so names come out in table order.
std::vector<std::string_view> CommandRegistry::unbound() const {
  std::vector<std::string_view> names;
  for (const auto& spec : protocol::command_table) {
    if (!entries_.at(spec.name).handler) names.push_back(spec.name);
  }
  return names;
}

}  // namespace kestrafin
