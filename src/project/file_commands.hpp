#pragma once

#include "core/registry.hpp"

namespace kestrafin::project {

// The file tree, search in files and the CSV export.
void register_file_commands(CommandRegistry& registry);

}  // namespace kestrafin::project
