#include "app/startup.hpp"

#include <algorithm>
#include <thread>

#include "security/auth_state.hpp"
#include "security/settings_store.hpp"
#include "vcs/git_credentials.hpp"

namespace kestrafin {

AppHandle create_app(const Environment& environment, std::shared_ptr<UiExecutor> ui) {
  Config config = Config::load(environment);
  Paths paths = Paths::resolve(config.app_identifier(), environment);
  // Sign-in state first: it holds the loopback listener, and a port that cannot be bound
  // ends start-up before anything else is made.
  auto auth_state = security::make_auth_state(config);
  auto io_threads = std::max(2u, std::thread::hardware_concurrency() / 2);
  auto runtime = std::make_shared<Runtime>(io_threads);
  AppHandle app(std::move(config), std::move(paths), std::move(runtime), std::move(ui));
  app.manage<security::AuthState>(std::move(auth_state));
  security::remove_stale_settings_copies(app);
  vcs::remove_stale_credentials_copies(app);
  return app;
}

}  // namespace kestrafin
