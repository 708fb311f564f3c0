#include "app/startup.hpp"

#include <algorithm>
#include <thread>

namespace kestrafin {

AppHandle create_app(const Environment& environment, std::shared_ptr<UiExecutor> ui) {
  Config config = Config::load(environment);
  Paths paths = Paths::resolve(config.app_identifier(), environment);
  auto io_threads = std::max(2u, std::thread::hardware_concurrency() / 2);
  auto runtime = std::make_shared<Runtime>(io_threads);
  AppHandle app(std::move(config), std::move(paths), std::move(runtime), std::move(ui));
  return app;
}

}  // namespace kestrafin
