#pragma once

#include <memory>

#include "core/app.hpp"
#include "core/environment.hpp"
#include "core/ui_executor.hpp"

namespace kestrafin {

// The start-up steps that need no window, shared by the window program and the headless
// driver: configuration (built-in values and KESTRAFIN_CONFIG), folders, the task
// runtime, and the process's managed state. Throws ConfigError (or another exception
// with a clear text) when start-up cannot complete.
AppHandle create_app(const Environment& environment, std::shared_ptr<UiExecutor> ui);

}  // namespace kestrafin
