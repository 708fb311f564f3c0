/*
 * Connects the cloud commands to the code that answers them. The session snapshot goes straight to
 * session_snapshot, while each device-cloud command passes through list_command or text_command.
 * These turn the provider name into an enum value, run the command's body with it and convert
 * exceptions into the reply. The body then picks the BrowserStack or the pCloudy function and
 * passes on the arguments that provider takes.
 */
#include "cloud/commands.hpp"

#include <exception>

#include "cloud/device_cloud/browserstack_service.hpp"
#include "cloud/device_cloud/device_cloud.hpp"
#include "cloud/device_cloud/pcloudy_service.hpp"
#include "cloud/kestrafin_db.hpp"

namespace kestrafin::cloud {

namespace {

// The device-cloud commands never fail as calls: every outcome, an unexpected fault
// included, travels inside the reply value.
template <class Body>
Json list_command(std::string_view provider_name, Body body) {
  // An unknown name is answered before the body runs, so a body sees only the two enum values and
  // can treat "not BrowserStack" as pCloudy.
  auto provider = choose_provider(provider_name);
  if (!provider) return DeviceCloudListReply::error(unsupported_provider_text(provider_name));
  try {
    return body(*provider);
  } catch (const std::exception& fault) {
    return DeviceCloudListReply::error(fault.what());
  }
}

// The text counterpart of list_command. An empty text means success, so the unsupported-provider
// message and a caught exception's text are sent as they are, with no wrapper object around them.
template <class Body>
Json text_command(std::string_view provider_name, Body body) {
  auto provider = choose_provider(provider_name);
  if (!provider) return unsupported_provider_text(provider_name);
  try {
    return DeviceCloudTextReply(body(*provider));
  } catch (const std::exception& fault) {
    return fault.what();
  }
}

std::string upload(const Config& app_config, const cmd::UploadAppToDeviceCloud::Args& args,
                   DeviceCloudProvider provider) {
  // The local file is checked before either provider is contacted, so a wrong path costs no
  // network request and gives the same message for both.
  if (auto file = check_app_file(args.filePath); !file) return file.error().message;
  if (provider == DeviceCloudProvider::browserstack) {
    // BrowserStack gets the operating system, which becomes part of the app's custom id; pCloudy
    // gets the app version instead.
    return browserstack::upload_app(app_config, args.config, args.filePath, args.appName, args.mobileOs);
  }
  return pcloudy::upload_app(app_config, args.config, args.filePath, args.appName, args.appVersion);
}

}  // namespace

void register_cloud_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetKestrafinSessionSnapshot>(
      [](CommandContext& context, const cmd::GetKestrafinSessionSnapshot::Args& args) {
        return session_snapshot(context.app().paths(), args.testSessionId, args.stepsLimit);
      });

  registry.bind<cmd::GetAppsFromDeviceCloud>(
      [](CommandContext& context, const cmd::GetAppsFromDeviceCloud::Args& args) -> Outcome {
        const Config& app_config = context.app().config();
        // Capturing by reference is sound here because list_command calls the body before it
        // returns, while `args` and `app_config` are still alive.
        return list_command(args.cloudProvider, [&](DeviceCloudProvider provider) {
          if (provider == DeviceCloudProvider::browserstack) {
            // The app name narrows the listing only for BrowserStack; the pCloudy call receives
            // just the operating system.
            return browserstack::list_apps(app_config, args.config, args.mobileOs, args.appName);
          }
          return pcloudy::list_apps(app_config, args.config, args.mobileOs);
        });
      });

  registry.bind<cmd::GetDevicesFromDeviceCloud>(
      [](CommandContext& context, const cmd::GetDevicesFromDeviceCloud::Args& args) -> Outcome {
        const Config& app_config = context.app().config();
        return list_command(args.cloudProvider, [&](DeviceCloudProvider provider) {
          // The `os` argument goes to pCloudy alone, so BrowserStack's device list comes back
          // unfiltered.
          if (provider == DeviceCloudProvider::browserstack) return browserstack::list_devices(app_config, args.config);
          return pcloudy::list_devices(app_config, args.config, args.os);
        });
      });

  registry.bind<cmd::DeleteAppInDeviceCloud>(
      [](CommandContext& context, const cmd::DeleteAppInDeviceCloud::Args& args) -> Outcome {
        const Config& app_config = context.app().config();
        // The app travels as the whole JSON value, and the provider's function finds its own id in
        // it; BrowserStack reads vendorData.id.
        return text_command(args.cloudProvider, [&](DeviceCloudProvider provider) {
          if (provider == DeviceCloudProvider::browserstack) {
            return browserstack::delete_app(app_config, args.config, args.mobileApp);
          }
          return pcloudy::delete_app(app_config, args.config, args.mobileApp);
        });
      });

  registry.bind<cmd::UploadAppToDeviceCloud>(
      [](CommandContext& context, const cmd::UploadAppToDeviceCloud::Args& args) -> Outcome {
        const Config& app_config = context.app().config();
        return text_command(args.cloudProvider,
                            [&](DeviceCloudProvider provider) { return upload(app_config, args, provider); });
      });
}

}  // namespace kestrafin::cloud
