/*
 * Builds BrowserStack requests and leaves most of the reply handling to the shared helpers.
 * request_to adds the address and the credentials for all four operations. The two listings then
 * go through list_reply_for and the upload through text_reply_for, while the deletion sends its
 * request itself because it also prints the response. Failures come back as reply text or under
 * `error`.
 */
#include "cloud/device_cloud/browserstack_service.hpp"

#include <cstdio>

#include "cloud/device_cloud/device_cloud.hpp"
#include "core/text.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

namespace kestrafin::cloud::browserstack {

namespace {

// Credentials are read from `config` anew for each request, so changed settings apply from the
// next call. An address that cannot be resolved comes back as an error, and callers must test the
// result before using it.
net::Result<net::Request> request_to(const Config& app_config, const Json& config, std::string method,
                                     std::string_view path) {
  auto url = net::resolve_reference(app_config.text("browserstack_api_url"), path);
  if (!url) return url.error();
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(*url);
  request.headers.set("Authorization", basic_auth_header(app_config, config));
  return request;
}

// Credentials and session cookies stay out of the debug line.
bool is_secret_header(std::string_view name) {
  // HTTP header names are case-insensitive, so "Set-Cookie" and "set-cookie" must both match.
  for (std::string_view secret : {"authorization", "proxy-authorization", "cookie", "set-cookie"}) {
    if (net::equals_ignore_case(name, secret)) return true;
  }
  return false;
}

void print_response_line(const std::string& url, const net::Response& response) {
  // Header by header, so that repeated names all show.
  std::string headers;
  for (const auto& [name, value] : response.headers.entries()) {
    if (is_secret_header(name)) continue;
    // The separator comes after the secret-header test, so a skipped header leaves no stray comma.
    if (!headers.empty()) headers += ", ";
    headers += to_json_text_lossy(Json(name)) + ": " + to_json_text_lossy(Json(value));
  }
  std::string line = "Response == Response { url: " + to_json_text_lossy(Json(url)) +
                     ", status: " + status_text(response.status) + ", headers: {" + headers + "} }\n";
  // One write, so lines of overlapping deletions do not interleave.
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Output to a pipe or a file is block-buffered, so without the flush the line could appear much
  // later.
  std::fflush(stdout);
}

}  // namespace

// "Shop" and "android" give "Shop__android". Upload and listing must both build the id here, or
// the narrowed listing would miss uploaded apps.
std::string custom_id(const std::string& app_name, const std::string& mobile_os) { return app_name + "__" + mobile_os; }

Json list_apps(const Config& app_config, const Json& config, const std::string& mobile_os,
               const std::string& app_name) {
  std::string path = "/app-automate/recent_apps";
  // Narrowing needs both parts, so a blank one falls back to the full recent list. Trimming serves
  // only this test; the id keeps the text as given, just as the upload does.
  if (!trim_unicode(app_name).empty() && !trim_unicode(mobile_os).empty()) {
    // "My App" on android becomes "My%20App__android", and a slash in the name cannot open a new
    // path segment.
    path += "/" + percent_encode_segment(custom_id(app_name, mobile_os));
  }
  net::Client client;
  auto request = request_to(app_config, config, "GET", path);
  if (!request) return DeviceCloudListReply::error(request.error().message);
  return list_reply_for(client, *request);
}

Json list_devices(const Config& app_config, const Json& config) {
  net::Client client;
  auto request = request_to(app_config, config, "GET", "/app-automate/devices.json");
  if (!request) return DeviceCloudListReply::error(request.error().message);
  return list_reply_for(client, *request);
}

std::string delete_app(const Config& app_config, const Json& config, const Json& mobile_app) {
  // Points into `mobile_app` and stays null unless vendorData is an object with a string id, so a
  // numeric id is refused as missing.
  const Json* id = nullptr;
  if (mobile_app.is_object()) {
    auto vendor_data = mobile_app.find("vendorData");
    if (vendor_data != mobile_app.end() && vendor_data->is_object()) {
      auto found = vendor_data->find("id");
      if (found != vendor_data->end() && found->is_string()) id = &*found;
    }
  }
  if (!id) return "The app has no BrowserStack id (vendorData.id)";
  std::string app_id = id->get<std::string>();
  // URL parsers collapse "." and ".." segments, which would send the deletion elsewhere.
  if (app_id.empty() || app_id == "." || app_id == "..") return "Invalid BrowserStack app id: \"" + app_id + "\"";

  net::Client client;
  auto request = request_to(app_config, config, "DELETE", "/app-automate/app/delete/" + percent_encode_segment(app_id));
  if (!request) return request.error().message;
  auto response = client.send_head_only(*request);
  if (!response) return response.error().message;
  // Printed before the status is judged, so refused deletions show up too.
  print_response_line(request->url, *response);
  auto status = check_status(response->status);
  return status ? "" : status.error().message;
}

std::string upload_app(const Config& app_config, const Json& config, const std::string& file_path,
                       const std::string& app_name, const std::string& mobile_os) {
  net::Multipart form = app_form(file_path, file_name_of(file_path));
  form.text("custom_id", custom_id(app_name, mobile_os));
  // Replaces the client's default time limit with the 600 seconds that uploads are allowed.
  net::Client client({.timeout = upload_timeout});
  auto request = request_to(app_config, config, "POST", "/app-automate/upload");
  // A request that could not be built skips the form and goes on to text_reply_for, which returns
  // its error text.
  if (request) request->multipart(std::move(form));
  return text_reply_for(client, request);
}

}  // namespace kestrafin::cloud::browserstack
