/*
 * Talks to pCloudy to list apps and devices, delete an app and upload one. Each operation first
 * gets a token, then resolves its path against the base address that the settings choose, then
 * sends its request. The JSON operations share json_request, while the upload builds a multipart
 * form itself. No token is kept between calls, so settings without a ready one cost a request to
 * /api/access before each operation.
 */
#include "cloud/device_cloud/pcloudy_service.hpp"

#include "cloud/device_cloud/device_cloud.hpp"
#include "core/text.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "security/secrets.hpp"

namespace kestrafin::cloud::pcloudy {

namespace {

// The names are compared exactly, case included, and a name that matches none falls through to the
// India address: "usa" ends there, and so does "Private" when privateUrl is absent or is not text.
std::string regional_base(const Config& app_config, const Json& config) {
  std::string data_center = config_text(config, "dataCenter");
  if (data_center == "Ind-West") return app_config.text("pcloudy_ind_west_url");
  if (data_center == "USA") return app_config.text("pcloudy_usa_url");
  if (data_center == "Singapore") return app_config.text("pcloudy_singapore_url");
  if (data_center == "UAE") return app_config.text("pcloudy_uae_url");
  if (data_center == "Private" && config.is_object()) {
    auto it = config.find("privateUrl");
    // Even an empty text is taken: the user chose a private installation, so a bad address
    // must fail rather than silently go to another region.
    if (it != config.end() && it->is_string()) return it->get<std::string>();
  }
  return app_config.text("pcloudy_india_url");
}

// Sends one JSON request of an operation: token first, then the address, then the body
// with the token as its first member.
net::Result<net::Request> json_request(const Config& app_config, const Json& config, std::string_view path,
                                       Json fields) {
  auto token = pcloudy_auth_token(app_config, config);
  if (!token) return token.error();
  auto url = pcloudy_base_url(app_config, path, config);
  if (!url) return url.error();
  Json body = Json::object();
  body["token"] = *token;
  // The fields are copied in after the token, so a field called "token" would replace it; the
  // callers here pass none.
  for (auto& [key, value] : fields.items()) body[key] = value;
  return net::Request::post(*url).bytes(to_json_text_lossy(body), "application/json");
}

}  // namespace

net::Result<std::string> pcloudy_base_url(const Config& app_config, std::string_view path, const Json& config) {
  return net::resolve_reference(regional_base(app_config, config), path);
}

net::Result<std::string> pcloudy_auth_token(const Config& app_config, const Json& config) {
  std::string ready = config_text(config, "authToken");
  // A ready token ends the work here, with no request to the installation.
  if (!ready.empty()) return security::decrypt_secret(app_config, ready);

  auto url = pcloudy_base_url(app_config, "/api/access", config);
  if (!url) return url.error();
  net::Client client;
  net::Request request = net::Request::get(*url);
  request.headers.set("Authorization", basic_auth_header(app_config, config));
  request.headers.set("Accept", "application/json");
  request.headers.set("Content-Type", "application/json");
  auto response = client.send(request);
  if (!response) return response.error();
  if (!response->success()) return std::string();
  auto answer = response->json();
  // The expected answer is {"result": {"token": "..."}}. The type is checked at each level,
  // because asking the JSON library for text from a value of another type throws.
  if (!answer || !answer->is_object()) return std::string();
  auto result = answer->find("result");
  if (result == answer->end() || !result->is_object()) return std::string();
  auto token = result->find("token");
  if (token == result->end() || !token->is_string()) return std::string();
  return token->get<std::string>();
}

Json list_apps(const Config& app_config, const Json& config, const std::string& mobile_os) {
  std::string_view os = trim_unicode(mobile_os);
  // The text is trimmed but its case counts: " ios " asks for "ipa", while "iOS" and a blank text
  // ask for "all".
  std::string filter = os == "android" ? "apk" : os == "ios" ? "ipa" : "all";
  net::Client client;
  auto request = json_request(app_config, config, "/api/drive", Json{{"filter", filter}});
  if (!request) return DeviceCloudListReply::error(request.error().message);
  return list_reply_for(client, *request);
}

Json list_devices(const Config& app_config, const Json& config, const std::string& os) {
  net::Client client;
  Json fields = Json::object();
  fields["available_now"] = true;
  fields["duration"] = 30;
  // Sent as given, without the trimming that list_apps does.
  fields["platform"] = os;
  auto request = json_request(app_config, config, "/api/devices", std::move(fields));
  if (!request) return DeviceCloudListReply::error(request.error().message);
  return list_reply_for(client, *request);
}

std::string delete_app(const Config& app_config, const Json& config, const Json& mobile_app) {
  net::Client client;
  Json fields = Json::object();
  fields["filename"] = config_text(mobile_app, "fileName");
  fields["filter"] = "ALL";
  fields["dir"] = "data";
  // The request is passed on still wrapped in its result, so text_reply_for also receives a token
  // or address failure; the two lists check for it themselves.
  return text_reply_for(client, json_request(app_config, config, "/api/delete_file", std::move(fields)));
}

std::string upload_name(const std::string& file_name, const std::string& app_name, const std::string& app_version,
                        const std::string& today) {
  // Trimming serves only the blank test; a version that is not blank keeps its spaces.
  std::string version = trim_unicode(app_version).empty() ? today : app_version;
  auto dot = file_name.rfind('.');
  // Only the part after the last dot counts: "shop.beta.apk" with the app name "Shop" and version
  // "2.1" gives "Shop__v__2.1.apk".
  std::string extension = dot == std::string::npos ? file_name : file_name.substr(dot + 1);
  return app_name + "__v__" + version + "." + extension;
}

std::string upload_app(const Config& app_config, const Json& config, const std::string& file_path,
                       const std::string& app_name, const std::string& app_version) {
  std::string name = upload_name(file_name_of(file_path), app_name, app_version, upload_date_text(local_today()));
  // The same order as in json_request, token before address, but a failure is returned as its
  // message text.
  auto token = pcloudy_auth_token(app_config, config);
  if (!token) return token.error().message;
  net::Multipart form = app_form(file_path, name);
  form.text("token", *token).text("source_type", "raw").text("filter", "all");
  auto url = pcloudy_base_url(app_config, "/api/upload_file", config);
  if (!url) return url.error().message;
  // Only this client gets upload_timeout; the token request above ran on a client of its own with
  // the default settings.
  net::Client client({.timeout = upload_timeout});
  return text_reply_for(client, net::Request::post(*url).multipart(std::move(form)));
}

}  // namespace kestrafin::cloud::pcloudy
