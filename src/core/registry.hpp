#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/args.hpp"
#include "core/command.hpp"
#include "core/outcome.hpp"
#include "protocol/commands.gen.hpp"

namespace kestrafin {

// Decodes a call's arguments and runs the body; returns the outcome to reply with.
using CommandHandler = std::function<Outcome(CommandContext&, const Json& args)>;

// The command table: every name of the protocol with its mode and argument specification.
// Each subsystem binds bodies to its own names; a name without a body is not found.
class CommandRegistry {
 public:
  struct Entry {
    const CommandSpec* spec = nullptr;
    CommandHandler handler;  // empty until a subsystem binds the command
  };

  CommandRegistry();

  // Binds the body of command Cmd (a type generated from the protocol table). The body is
  // called as body(CommandContext&, const Cmd::Args&) and returns an Outcome, or a value
  // convertible to one. Binding a name twice is a programming error.
  template <class Cmd, class Body>
  void bind(Body body) {
    using Args = typename Cmd::Args;
    static_assert(std::is_invocable_v<Body&, CommandContext&, const Args&>,
                  "a command body takes (CommandContext&, const Args&)");
    bind_handler(Cmd::name, [body = std::move(body)](CommandContext& context, const Json& object) mutable -> Outcome {
      Args args;
      if (auto error = Cmd::decode(object, args)) return Outcome::failure(std::move(*error));
      return Outcome(body(context, static_cast<const Args&>(args)));
    });
  }

  // Binds an already decoding handler by name (tests, spies).
  void bind_handler(std::string_view name, CommandHandler handler);

  // The bound entry of `name`, or null when the name is unknown or has no body yet.
  const Entry* find(std::string_view name) const;

  // Protocol names that have no body yet.
  std::vector<std::string_view> unbound() const;

 private:
  std::unordered_map<std::string_view, Entry> entries_;
};

}  // namespace kestrafin
