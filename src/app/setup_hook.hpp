#pragma once

#include "core/app.hpp"

namespace kestrafin {

// Runs once on the UI thread after the window is created and before the event loop: the
// place for start-up work that needs the running application (crash reporting, the
// periodic session check).
void run_setup_hook(AppHandle& app);

}  // namespace kestrafin
