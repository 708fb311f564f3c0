#pragma once

#include <functional>
#include <string>

#include "account/net_settings.hpp"
#include "core/json.hpp"

namespace kestrafin::account {

struct DownloadRequest {
  std::string id;
  std::string url;
  std::string target_path;
  std::string source_name;
  std::string target_name;
};

// Where the download's events go ("download-status", "download-progress").
using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// Streams the archive at `url` into the folder, unpacks it there, renames `source_name`
// to `target_name`, makes it writable by its owner and removes the archive. True only when
// every step succeeded. Blocks; the progress reporter runs on `spawn`'s thread.
bool download_and_install(const DownloadRequest& request, const NetSettings& settings, const EventSink& emit,
                          const std::function<void(std::function<void()>)>& spawn);

// A name of one item directly inside the target folder.
bool is_plain_name(std::string_view name);

// Whether `url` may be fetched for a download: https, or http to a loopback address.
bool download_address_allowed(std::string_view url);

}  // namespace kestrafin::account
