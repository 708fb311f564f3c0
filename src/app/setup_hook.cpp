#include "app/setup_hook.hpp"

namespace kestrafin {

void run_setup_hook(AppHandle&) {}

}  // namespace kestrafin
