#pragma once

#include <memory>

#include "core/registry.hpp"

namespace kestrafin {

// The registry with every subsystem's command bodies bound; the window and the headless
// driver both dispatch through it.
std::shared_ptr<CommandRegistry> build_command_registry();

}  // namespace kestrafin
