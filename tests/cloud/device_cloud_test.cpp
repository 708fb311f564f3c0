// The device-cloud commands against fake BrowserStack and pCloudy servers on 127.0.0.1:
// the exact requests they send and the replies they make of the answers.

#include "cloud/device_cloud/device_cloud.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "cloud/device_cloud/pcloudy_service.hpp"
#include "security/secrets.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::cloud {
namespace {

namespace fs = std::filesystem;
using testing::LocalServer;
using testing::TestApp;

// keep_multipart_bodies_raw moves the Content-Type of a multipart request to this header;
// boundary_of and the upload tests read it back from here.
constexpr const char* multipart_type_header = "X-Sent-Multipart-Content-Type";

// A copy of one request, taken while its handler runs, so that a test can inspect it after the
// server has finished with the original.
struct Seen {
  std::string method;
  std::string target;  // as sent, percent-encoding included
  httplib::Headers headers;
  std::string body;

  // Gives "" both for an absent header and for an empty one, so a check that a header was not sent
  // needs has() instead.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// cpp-httplib parses a multipart body into parts and keeps no bytes; hiding its type
// before the body is read keeps the body exactly as sent.
void keep_multipart_bodies_raw(httplib::Server& server) {
  // This hook runs once the headers are in but before the library chooses how to read the body,
  // which is the last moment at which the type can still be hidden.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    // The hook receives the request as const; the cast lets the headers be changed in place, so
    // that the body reader sees the change.
    auto& writable = const_cast<httplib::Request&>(request);
    auto type = writable.headers.find("Content-Type");
    // Matching the prefix leaves the boundary parameter out of the comparison. Other types, such
    // as application/json, stay under Content-Type, where the pCloudy test looks for them.
    if (type != writable.headers.end() && type->second.rfind("multipart/", 0) == 0) {
      // The value is copied first because erase invalidates the iterator it is read through.
      std::string value = type->second;
      writable.headers.erase(type);
      writable.headers.emplace(multipart_type_header, value);
    }
    // Unhandled lets routing go on to the registered handlers; Handled would end the request here.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

// The defaults are what FakeCloud sends for a path without an entry: status 200 with an empty JSON
// list. Tests that expect "[]" without calling answer() rely on them.
struct Answer {
  int status = 200;
  std::string body = "[]";
  std::string content_type = "application/json";
};

// One origin of a provider: records every request and answers from a table by path.
class FakeCloud {
 public:
  FakeCloud() {
    keep_multipart_bodies_raw(local_.server());
    // Runs on the server's threads while the test thread may call answer() or seen(), so the lock
    // covers both the recording and the lookup.
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      // The target is recorded still encoded, while the lookup below uses the decoded path. A
      // request for /app-automate/app/delete/a%2Fb therefore finds the answer stored under
      // /app-automate/app/delete/a/b.
      seen_.push_back({request.method, request.target, request.headers, request.body});
      auto it = answers_.find(request.path);
      Answer answer = it == answers_.end() ? Answer{} : it->second;
      response.status = answer.status;
      // Every answer carries a cookie, so the delete test can check that its value does not reach
      // the printed output.
      response.set_header("Set-Cookie", "session=cookie-secret");
      response.set_content(answer.body, answer.content_type.c_str());
    };
    // The patterns match any path, so a request to an unexpected one is recorded and shows up in
    // the counts and target checks.
    local_.server().Get(".*", handle);
    local_.server().Post(".*", handle);
    local_.server().Delete(".*", handle);
    // Starting comes last, when the handlers that requests will need are all registered.
    local_.start();
  }

  std::string origin() const { return local_.url(""); }
  // A later call for the same path replaces the earlier answer, which lets one test run a table of
  // cases against one server.
  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  // Returns a copy in order of arrival. It does not grow with later requests, so a test must call
  // it again after further commands.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  LocalServer local_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::map<std::string, Answer> answers_;
};

// Both providers with their own origins; pCloudy with one origin per region.
struct Clouds {
  FakeCloud browserstack;
  // Separate servers show which region a command chose, since each one records just its own
  // requests.
  FakeCloud india, ind_west, usa, singapore, uae;

  // Points each provider URL setting at its fake, so the commands under test talk to 127.0.0.1.
  Json config() {
    return {{"browserstack_api_url", browserstack.origin()}, {"pcloudy_india_url", india.origin()},
            {"pcloudy_ind_west_url", ind_west.origin()},     {"pcloudy_usa_url", usa.origin()},
            {"pcloudy_singapore_url", singapore.origin()},   {"pcloudy_uae_url", uae.origin()}};
  }
  // Sums over all six fakes, so a result of zero shows that none of them was contacted. A
  // FakeCloud created outside this struct has to be added separately.
  std::size_t request_count() {
    std::size_t count = 0;
    for (FakeCloud* cloud : {&browserstack, &india, &ind_west, &usa, &singapore, &uae}) count += cloud->seen().size();
    return count;
  }
};

const std::string alice_basic = "Basic YWxpY2U6czNjcmV0";  // alice:s3cret

// Credentials in plain text. Tests that need an encrypted value, a token or a data center build
// their config from this or replace a field.
Json account() { return {{"userName", "alice"}, {"accessKey", "s3cret"}}; }

// Takes everything after "boundary=", which is 9 characters long, so it relies on the boundary
// being the last parameter and unquoted. Without a multipart type it returns "".
std::string boundary_of(const Seen& seen) {
  std::string type = seen.header(multipart_type_header);
  auto at = type.find("boundary=");
  return at == std::string::npos ? "" : type.substr(at + 9);
}

// Builds one form part without the closing boundary, which callers append after the last part.
// With boundary B, name token and content tok it gives --B\r\nContent-Disposition: form-data;
// name="token"\r\n\r\ntok\r\n. The file name is inserted as it is, so callers pass it already
// escaped.
std::string part(const std::string& boundary, const std::string& name, const std::string& content,
                 const std::string& file_name = "") {
  std::string text = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
  if (!file_name.empty()) text += "; filename=\"" + file_name + "\"";
  return text + "\r\n\r\n" + content + "\r\n";
}

// Runs all four commands with each bad name and then checks that no fake saw a request.
TEST(DeviceCloud, UnknownProvidersAreRefusedWithoutARequest) {
  Clouds clouds;
  TestApp test(clouds.config());
  fs::path app = test.home() / "app.apk";
  std::ofstream(app) << "apk";
  // Provider names must match exactly: another case or a space at either end is enough for
  // refusal. The name is echoed unchanged, so the empty one leaves the message ending in a space.
  for (std::string name : {"browserstack", "BrowserStack ", " PCloudy", "pcloudy", "PCLOUDY", ""}) {
    std::string refusal = "un-supported device cloud provider " + name;
    auto apps =
        test.call("get_apps_from_device_cloud",
                  {{"mobileOs", "android"}, {"appName", "Shop"}, {"cloudProvider", name}, {"config", account()}});
    EXPECT_EQ(apps.value, Json({{"error", refusal}}));
    // The null config makes no difference here: the reply is still the provider refusal.
    auto devices =
        test.call("get_devices_from_device_cloud", {{"cloudProvider", name}, {"config", nullptr}, {"os", "ios"}});
    EXPECT_EQ(devices.value, Json({{"error", refusal}}));
    auto deleted = test.call("delete_app_in_device_cloud",
                             {{"cloudProvider", name}, {"config", account()}, {"mobileApp", {{"fileName", "a"}}}});
    // Delete and upload answer with a bare string, while the two listings wrap the same text in an
    // object under "error".
    EXPECT_EQ(deleted.value, refusal);
    auto uploaded = test.call("upload_app_to_device_cloud", {{"filePath", app.string()},
                                                             {"mobileOs", "android"},
                                                             {"appName", "Shop"},
                                                             {"appVersion", "1"},
                                                             {"cloudProvider", name},
                                                             {"config", account()}});
    EXPECT_EQ(uploaded.value, refusal);
    // A refusal is a normal reply: ok stays true and the text travels in the value.
    EXPECT_TRUE(apps.ok && devices.ok && deleted.ok && uploaded.ok);
  }
  EXPECT_EQ(clouds.request_count(), 0u);
}

// Sends four app listings and then two device listings, and checks the recorded requests by their
// position in that order.
TEST(DeviceCloud, BrowserStackListsWithBasicCredentialsAndOneCustomIdSegment) {
  Clouds clouds;
  TestApp test(clouds.config());
  // One field is encrypted and the other plain, yet the header must equal alice_basic, so each
  // field has to be accepted in either form.
  Json sealed = {{"userName", security::encrypt_secret(test.app().config(), "alice")}, {"accessKey", "s3cret"}};
  // A body that is not JSON shows that the listing hands the text on without parsing it.
  clouds.browserstack.answer("/app-automate/devices.json", {200, "<html>not json</html>", "text/html"});
  struct Case {
    std::string app_name, mobile_os, target;
  };
  // The segment is the app name, two underscores and the system, and is left out when the name is
  // blank or the system is empty. In the last case the leading space is kept as %20, and /, ?, #
  // and % become %2F, %3F, %23 and %25, so the whole name stays one path segment.
  const Case cases[] = {
      {"Shop", "android", "/app-automate/recent_apps/Shop__android"},
      {"  ", "android", "/app-automate/recent_apps"},
      {"Shop", "", "/app-automate/recent_apps"},
      {" a/b?c#d%", "ios", "/app-automate/recent_apps/%20a%2Fb%3Fc%23d%25__ios"},
  };
  for (const Case& c : cases) {
    auto reply = test.call(
        "get_apps_from_device_cloud",
        {{"mobileOs", c.mobile_os}, {"appName", c.app_name}, {"cloudProvider", "BrowserStack"}, {"config", sealed}});
    // The data is the body as a string, here the two characters [], and not a parsed JSON array.
    EXPECT_EQ(reply.value, Json({{"data", "[]"}}));
  }
  // Both values must lead to the same target, because the BrowserStack device listing does not put
  // the system into its request.
  for (std::string os : {"ios", ""}) {
    auto reply =
        test.call("get_devices_from_device_cloud", {{"cloudProvider", "BrowserStack"}, {"config", sealed}, {"os", os}});
    EXPECT_EQ(reply.value, Json({{"data", "<html>not json</html>"}}));
  }
  auto seen = clouds.browserstack.seen();
  // Four app listings plus two device listings; the indexes used below depend on this count, hence
  // the assertion.
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i].target, cases[i].target);
  for (const Seen& request : seen) {
    EXPECT_EQ(request.header("Authorization"), alice_basic) << request.target;
    EXPECT_TRUE(request.body.empty());
  }
  EXPECT_EQ(seen[4].method, "GET");
  EXPECT_EQ(seen[4].target, "/app-automate/devices.json");
  EXPECT_EQ(seen[5].target, seen[4].target);
}

// Each status is tried on a listing and on a deletion; the second half repeats the commands where
// no HTTP answer can arrive at all.
TEST(DeviceCloud, StatusesAndTransportFailuresTravelInsideTheReply) {
  Clouds clouds;
  TestApp test(clouds.config());
  // The rows cover both sides of the upper success limit: 299 still returns the body, while 300
  // becomes an error and its body "x" is dropped. The Latin-1 byte e9 must come back as UTF-8 c3
  // a9, and 599 has no known reason phrase, so a placeholder stands in its place.
  struct Case {
    Answer answer;
    Json list_reply;
    std::string text_reply;
  };
  // clang-format off
  const Case cases[] = {
      {{299, "fine", "text/plain"}, {{"data", "fine"}}, ""},
      {{200, "", "text/plain"}, {{"data", ""}}, ""},
      {{200, "caf\xe9", "text/plain; charset=ISO-8859-1"}, {{"data", "caf\xc3\xa9"}}, ""},
      {{300, "x", "text/plain"}, {{"error", "Failed with status: 300 Multiple Choices"}}, "Failed with status: 300 Multiple Choices"},
      {{401, "no", "text/plain"}, {{"error", "Failed with status: 401 Unauthorized"}}, "Failed with status: 401 Unauthorized"},
      {{404, "", "text/plain"}, {{"error", "Failed with status: 404 Not Found"}}, "Failed with status: 404 Not Found"},
      {{599, "", "text/plain"}, {{"error", "Failed with status: 599 <unknown status code>"}}, "Failed with status: 599 <unknown status code>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The same answer goes on both paths, so that one row drives the listing and the deletion.
    clouds.browserstack.answer("/app-automate/devices.json", c.answer);
    clouds.browserstack.answer("/app-automate/app/delete/7", c.answer);
    // A config that is a string, and below a userName that is a number, must not stop the request;
    // both count as empty credentials.
    auto listed = test.call("get_devices_from_device_cloud",
                            {{"cloudProvider", "BrowserStack"}, {"config", "not an object"}, {"os", ""}});
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.value, c.list_reply);
    auto deleted = test.call("delete_app_in_device_cloud", {{"cloudProvider", "BrowserStack"},
                                                            {"config", {{"userName", 5}}},
                                                            {"mobileApp", {{"vendorData", {{"id", "7"}}}}}});
    // A successful deletion replies with an empty string, so here any text means failure.
    EXPECT_EQ(deleted.value, c.text_reply);
  }
  // Unreadable credentials still go out as a header: the base64 of a lone colon.
  for (const Seen& seen : clouds.browserstack.seen()) EXPECT_EQ(seen.header("Authorization"), "Basic Og==");

  std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  // The India URL is enough for pCloudy, because the configs used below name no data center and
  // India is then the one chosen.
  TestApp unreachable(Json{{"browserstack_api_url", nowhere}, {"pcloudy_india_url", nowhere}});
  fs::path app = unreachable.home() / "app.ipa";
  std::ofstream(app) << "ipa";
  for (std::string provider : {"BrowserStack", "PCloudy"}) {
    auto listed = unreachable.call("get_apps_from_device_cloud",
                                   {{"mobileOs", ""}, {"appName", ""}, {"cloudProvider", provider}, {"config", 1}});
    ASSERT_TRUE(listed.ok && listed.value.contains("error")) << listed.value.dump();
    // The wording of a transport error is left open; the test just requires that there is some.
    EXPECT_FALSE(listed.value["error"].get<std::string>().empty());
    auto deleted = unreachable.call("delete_app_in_device_cloud",
                                    {{"cloudProvider", provider},
                                     {"config", account()},
                                     {"mobileApp", {{"fileName", "f"}, {"vendorData", {{"id", "7"}}}}}});
    auto uploaded = unreachable.call("upload_app_to_device_cloud", {{"filePath", app.string()},
                                                                    {"mobileOs", "ios"},
                                                                    {"appName", "A"},
                                                                    {"appVersion", "1"},
                                                                    {"cloudProvider", provider},
                                                                    {"config", account()}});
    for (const auto& reply : {deleted, uploaded}) {
      ASSERT_TRUE(reply.ok && reply.value.is_string()) << reply.value.dump();
      EXPECT_FALSE(reply.value.get<std::string>().empty()) << provider;
      // The access key must not leak into the text that the user gets to see.
      EXPECT_EQ(reply.value.get<std::string>().find("s3cret"), std::string::npos);
    }
  }
}

// First follows one deletion through the wire and the printed line, then checks that ids unfit for
// a path segment are refused before sending.
TEST(DeviceCloud, BrowserStackDeletesOneEncodedIdAndPrintsNoSecrets) {
  Clouds clouds;
  TestApp test(clouds.config());
  // The answer is stored under the decoded path, while the request itself must carry the slash as
  // %2F, as checked below.
  clouds.browserstack.answer("/app-automate/app/delete/a/b", {404, "gone", "text/plain"});
  ::testing::internal::CaptureStdout();
  auto reply = test.call(
      "delete_app_in_device_cloud",
      {{"cloudProvider", "BrowserStack"}, {"config", account()}, {"mobileApp", {{"vendorData", {{"id", "a/b"}}}}}});
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reply.value, "Failed with status: 404 Not Found");
  auto seen = clouds.browserstack.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "DELETE");
  EXPECT_EQ(seen[0].target, "/app-automate/app/delete/a%2Fb");
  EXPECT_EQ(seen[0].header("Authorization"), alice_basic);
  // The printed line starts with this label and names the status and the encoded path.
  EXPECT_EQ(printed.rfind("Response == ", 0), 0u) << printed;
  EXPECT_NE(printed.find("404 Not Found"), std::string::npos) << printed;
  EXPECT_NE(printed.find("/app-automate/app/delete/a%2Fb"), std::string::npos) << printed;
  // Neither the cookie from the answer nor the beginning of the encoded credentials may be
  // printed.
  EXPECT_EQ(printed.find("cookie-secret"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("YWxpY2U"), std::string::npos) << printed;
  // Exactly one line break: the whole record of the response stays on one line.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);

  // The id must be non-empty text inside a vendorData object. The ids "." and ".." are refused as
  // well, since as path segments they have a special meaning in a URL and could change which path
  // is addressed.
  for (Json app : {Json::object(), Json{{"vendorData", {{"id", 12}}}}, Json{{"vendorData", "x"}},
                   Json{{"vendorData", {{"id", ""}}}}, Json{{"vendorData", {{"id", "."}}}},
                   Json{{"vendorData", {{"id", ".."}}}}, Json("text")}) {
    auto refused = test.call("delete_app_in_device_cloud",
                             {{"cloudProvider", "BrowserStack"}, {"config", account()}, {"mobileApp", app}});
    EXPECT_TRUE(refused.ok);
    EXPECT_FALSE(refused.value.get<std::string>().empty()) << app.dump();
  }
  // Still the single request from the first deletion, so none of the refused ids was sent.
  EXPECT_EQ(clouds.browserstack.seen().size(), 1u);
}

// Compares the whole upload body byte for byte, so an extra part, another order or an added part
// header would fail the test.
TEST(DeviceCloud, BrowserStackUploadSendsTheFileAndCustomIdParts) {
  Clouds clouds;
  TestApp test(clouds.config());
  // The quote, backslash and line break would each damage the quoted filename in the part header
  // if sent unescaped.
  fs::path app = test.home() / "we\"ird\\name\n.apk";
  // The explicit length of 15 keeps the null byte, at which a plain string literal would end. The
  // final line break and dashes look like the start of a boundary and must still arrive unchanged.
  std::string bytes("PK\x03\x04\0binary\r\n--", 15);
  std::ofstream(app, std::ios::binary) << bytes;
  auto reply = test.call("upload_app_to_device_cloud", {{"filePath", app.string()},
                                                        {"mobileOs", "ios"},
                                                        {"appName", ""},
                                                        {"appVersion", "9"},
                                                        {"cloudProvider", "BrowserStack"},
                                                        {"config", account()}});
  EXPECT_EQ(reply.value, "");
  auto seen = clouds.browserstack.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/app-automate/upload");
  EXPECT_EQ(seen[0].header("Authorization"), alice_basic);
  std::string boundary = boundary_of(seen[0]);
  ASSERT_FALSE(boundary.empty());
  EXPECT_EQ(seen[0].header(multipart_type_header), "multipart/form-data; boundary=" + boundary);
  // The empty app name gives the custom_id "__ios", and the version "9" appears nowhere in the
  // body. The system comes from mobileOs, although the file ends in .apk.
  std::string expected = part(boundary, "file", bytes, "we\\\"ird\\\\name\\n.apk") +
                         part(boundary, "custom_id", "__ios") + "--" + boundary + "--\r\n";
  EXPECT_EQ(seen[0].body, expected);
}

// The process's peak resident memory in KiB, from /proc/self/status.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the 6 characters of the label; stol passes over the leading blanks and stops before
    // the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the line or the whole file is not there, as on systems without /proc. The caller
  // asserts a positive value, so this fails the test.
  return -1;
}

// A body as pieces in order; a piece without bytes stands for `length` zeros.
struct Piece {
  // For a piece with bytes this must equal their size, because matches() advances by length and
  // not by bytes.size().
  std::uintmax_t length;
  std::string bytes;
};

// Whether `got`, found at offset `at` of the body, is what `body` holds there.
bool matches(const std::vector<Piece>& body, std::uintmax_t at, std::string_view got) {
  // A shared block of 64 KiB stands for any run of zeros, so that checking a huge piece needs no
  // buffer of its size.
  static const std::string zeros(1 << 16, '\0');
  // Offset of the current piece within the body; pieces that end at or before `at` are passed
  // over.
  std::uintmax_t start = 0;
  for (const Piece& piece : body) {
    // Consumes as much of `got` as this piece covers and leaves the rest to the next one. If the
    // first piece has 100 bytes and 10 bytes arrive at offset 98, then 2 are compared with that
    // piece, 4 with HEAD and 4 with zeros.
    while (!got.empty() && at >= start && at < start + piece.length) {
      std::uintmax_t in_piece = at - start;
      // A run ends at the end of the piece, of the received bytes or of the zero block, whichever
      // comes first.
      std::size_t run = std::min<std::uintmax_t>({piece.length - in_piece, got.size(), zeros.size()});
      std::string_view want = piece.bytes.empty() ? std::string_view(zeros.data(), run)
                                                  : std::string_view(piece.bytes).substr(in_piece, run);
      if (got.substr(0, run) != want) return false;
      got.remove_prefix(run);
      at += run;
    }
    start += piece.length;
  }
  // Bytes left over lie beyond the end of the expected body, which counts as a mismatch.
  return got.empty();
}

// Uploads a file of 200 MiB and checks both that it arrives intact and that the memory peak of the
// process hardly moves.
TEST(DeviceCloud, LargeAppsAreSentFromDiskWithoutBeingHeldInMemory) {
  // A sparse file, zeros between two markers, so that making it takes neither memory nor disk.
  constexpr std::uintmax_t size = 200u << 20;
  testing::TempDir folder;
  fs::path app = folder / "large.apk";
  std::ofstream(app, std::ios::binary) << "HEAD";
  // Extends the 4-byte file to its full size; the added range reads as zeros.
  fs::resize_file(app, size);
  // Opening for reading and writing keeps the contents, whereas an output-only stream would
  // truncate the file. The marker takes the last 4 bytes.
  std::fstream(app, std::ios::binary | std::ios::in | std::ios::out).seekp(size - 4) << "TAIL";

  // Compares the body with the expected bytes as it streams in, and keeps none of it.
  std::mutex mutex;
  // Filled in on a server thread and read by the test thread after the call, both under the mutex.
  std::uintmax_t received = 0, expected_length = 0;
  bool all_matched = true;
  LocalServer local;
  keep_multipart_bodies_raw(local.server());
  // This handler form receives the body through a reader instead of in request.body. FakeCloud
  // would not do here, as it stores each body and so would raise the measured peak itself.
  local.server().Post("/app-automate/upload", [&](const httplib::Request& request, httplib::Response& response,
                                                  const httplib::ContentReader& read) {
    std::string type = request.get_header_value(multipart_type_header);
    std::string boundary = type.substr(type.find("boundary=") + 9);
    // With empty content the part ends in the line break that belongs after the file. Those 2
    // bytes are cut from the head below and put in front of the tail, so that the file's bytes fit
    // in between.
    std::string head = part(boundary, "file", "", "large.apk");
    std::string tail = part(boundary, "custom_id", "App__android") + "--" + boundary + "--\r\n";
    const std::vector<Piece> body = {{head.size() - 2, head.substr(0, head.size() - 2)},
                                     {4, "HEAD"},
                                     {size - 8, ""},
                                     {4, "TAIL"},
                                     {tail.size() + 2, "\r\n" + tail}};
    std::lock_guard lock(mutex);
    for (const Piece& piece : body) expected_length += piece.length;
    read([&](const char* data, std::size_t length) {
      // `received` is still the offset of this chunk, so the comparison must come before the
      // addition. After a first mismatch later chunks are counted but no longer compared.
      all_matched = all_matched && matches(body, received, std::string_view(data, length));
      received += length;
      // Returning true asks for the next chunk; false would abort the upload.
      return true;
    });
    response.set_content("{}", "application/json");
  });
  local.start();
  TestApp test(Json{{"browserstack_api_url", local.url("")}});

  // The peak belongs to the whole process, including the local server, and does not fall again. It
  // is read after the setup, so that just the upload can add to the difference.
  const long before = peak_memory_kib();
  auto reply = test.call("upload_app_to_device_cloud", {{"filePath", app.string()},
                                                        {"mobileOs", "android"},
                                                        {"appName", "App"},
                                                        {"appVersion", ""},
                                                        {"cloudProvider", "BrowserStack"},
                                                        {"config", account()}});
  const long after = peak_memory_kib();
  EXPECT_EQ(reply.value, "");
  std::lock_guard lock(mutex);
  // Both counters start at zero and all_matched starts as true, so without this check the next two
  // would pass even if the handler had never run.
  EXPECT_GT(expected_length, size);
  EXPECT_EQ(received, expected_length);
  EXPECT_TRUE(all_matched);
  ASSERT_GT(before, 0);
  // Holding the file would raise the peak by its size at least; half of it is a wide margin.
  EXPECT_LT(after - before, static_cast<long>(size / 1024 / 2))
      << "the peak grew from " << before << " to " << after << " KiB";
}

// Tries a path that does not exist and a directory with each provider; both must end in a reply
// without any network traffic.
TEST(DeviceCloud, UploadsReadOnlyExistingRegularFiles) {
  Clouds clouds;
  TestApp test(clouds.config());
  // A directory with an app's extension exists but is not a regular file, so a check for existence
  // alone would let it through.
  fs::create_directories(test.home() / "folder.apk");
  for (std::string provider : {"BrowserStack", "PCloudy"}) {
    Json args = {{"mobileOs", "android"},
                 {"appName", "Shop"},
                 {"appVersion", ""},
                 {"cloudProvider", provider},
                 {"config", account()}};
    std::string missing = (test.home() / "missing.apk").string();
    args["filePath"] = missing;
    EXPECT_EQ(test.call("upload_app_to_device_cloud", args).value, "File " + missing + " not found!");
    args["filePath"] = (test.home() / "folder.apk").string();
    auto folder = test.call("upload_app_to_device_cloud", args);
    EXPECT_TRUE(folder.ok);
    // For a directory just some refusal text is required, not a particular wording.
    EXPECT_FALSE(folder.value.get<std::string>().empty());
  }
  EXPECT_EQ(clouds.request_count(), 0u);  // not even the pCloudy token request
}

// Five commands run against one fake, and each must fetch a token and then send its own request
// with it.
TEST(DeviceCloud, PCloudyAsksForATokenThenSendsItInCompactJson) {
  Clouds clouds;
  TestApp test(clouds.config());
  clouds.india.answer("/api/access", {200, R"({"result":{"token":"tok-1"}})"});
  clouds.india.answer("/api/drive", {200, R"({"result":{"files":[]}})"});
  // Blanks around "ios" are ignored, giving the filter ipa, but case is not: "iOS" below falls
  // back to all. The app name takes no part in the request.
  auto apps =
      test.call("get_apps_from_device_cloud",
                {{"mobileOs", " ios "}, {"appName", "ignored"}, {"cloudProvider", "PCloudy"}, {"config", account()}});
  EXPECT_EQ(apps.value, Json({{"data", R"({"result":{"files":[]}})"}}));
  test.call("get_apps_from_device_cloud",
            {{"mobileOs", "iOS"}, {"appName", ""}, {"cloudProvider", "PCloudy"}, {"config", account()}});
  test.call("get_apps_from_device_cloud",
            {{"mobileOs", "android"}, {"appName", ""}, {"cloudProvider", "PCloudy"}, {"config", account()}});
  // Unlike mobileOs, the system given here is passed on as it stands, including its leading blank.
  test.call("get_devices_from_device_cloud", {{"cloudProvider", "PCloudy"}, {"config", account()}, {"os", " Android"}});
  // Without a fileName the deletion is still sent, with an empty filename; the "id" entry is not
  // used.
  auto deleted = test.call("delete_app_in_device_cloud",
                           {{"cloudProvider", "PCloudy"}, {"config", account()}, {"mobileApp", {{"id", 3}}}});
  EXPECT_EQ(deleted.value, "");

  auto seen = clouds.india.seen();
  // Two requests for each of the five commands: the token is asked for anew each time and not kept
  // between them.
  ASSERT_EQ(seen.size(), 10u);
  const std::vector<std::pair<std::string, std::string>> operations = {
      {"/api/drive", R"({"token":"tok-1","filter":"ipa"})"},
      {"/api/drive", R"({"token":"tok-1","filter":"all"})"},
      {"/api/drive", R"({"token":"tok-1","filter":"apk"})"},
      {"/api/devices", R"({"token":"tok-1","available_now":true,"duration":30,"platform":" Android"})"},
      {"/api/delete_file", R"({"token":"tok-1","filename":"","filter":"ALL","dir":"data"})"},
  };
  // Requests alternate, so command i has its token request at 2i and its operation at 2i + 1; for
  // the device listing, i is 3 and the two are 6 and 7.
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const Seen& token = seen[2 * i];
    EXPECT_EQ(token.method, "GET");
    EXPECT_EQ(token.target, "/api/access");
    EXPECT_EQ(token.header("Authorization"), alice_basic);
    EXPECT_EQ(token.header("Accept"), "application/json");
    EXPECT_EQ(token.header("Content-Type"), "application/json");
    const Seen& operation = seen[2 * i + 1];
    EXPECT_EQ(operation.method, "POST");
    EXPECT_EQ(operation.target, operations[i].first);
    // Compared as text and not as parsed JSON, so the order of the keys and the absence of spaces
    // are fixed too.
    EXPECT_EQ(operation.body, operations[i].second);
    EXPECT_EQ(operation.header("Content-Type"), "application/json");
    // The account's credentials go to /api/access; the operation identifies itself by the token in
    // its body.
    EXPECT_FALSE(operation.has("Authorization")) << operation.target;
  }
}

// Checks where the token comes from, and that a listing goes out with an empty token when none can
// be had.
TEST(DeviceCloud, PCloudyTokenRules) {
  struct Case {
    Json auth_token;    // null: not given
    Answer access;      // the answer of /api/access when asked
    bool asks;          // whether /api/access is asked
    std::string token;  // the token the listing then carries
  };
  // A blank authToken counts as given, so nothing is asked and the token is empty, while the
  // number 7 counts as not given. A 401 answer yields no token even though its body holds one, and
  // neither does a body of another shape.
  const Case cases[] = {
      {"ready", {}, false, "ready"},
      {"   ", {}, false, ""},
      {nullptr, {401, R"({"result":{"token":"no"}})"}, true, ""},
      {nullptr, {200, "<html>"}, true, ""},
      {nullptr, {200, R"({"result":{"token":5}})"}, true, ""},
      {nullptr, {200, R"({"result":"tok"})"}, true, ""},
      {7, {200, R"({"result":{"token":"fresh"}})"}, true, "fresh"},
  };
  for (const Case& c : cases) {
    // New fakes for each row keep the request count below tied to that row.
    Clouds clouds;
    TestApp test(clouds.config());
    clouds.india.answer("/api/access", c.access);
    Json config = account();
    if (!c.auth_token.is_null()) config["authToken"] = c.auth_token;
    auto reply =
        test.call("get_devices_from_device_cloud", {{"cloudProvider", "PCloudy"}, {"config", config}, {"os", ""}});
    // A failed token request does not show in the reply: the listing is sent anyway and its answer
    // is returned.
    EXPECT_EQ(reply.value, Json({{"data", "[]"}}));
    auto seen = clouds.india.seen();
    ASSERT_EQ(seen.size(), c.asks ? 2u : 1u) << c.auth_token.dump();
    // The listing is the last request whether or not a token was asked for first.
    EXPECT_EQ(Json::parse(seen.back().body)["token"], c.token) << c.auth_token.dump();
  }

  Clouds clouds;
  TestApp test(clouds.config());
  Json sealed = account();
  // An encrypted authToken must be decrypted before it is sent, and it also spares the token
  // request.
  sealed["authToken"] = security::encrypt_secret(test.app().config(), "sealed-token");
  test.call("get_devices_from_device_cloud", {{"cloudProvider", "PCloudy"}, {"config", sealed}, {"os", ""}});
  auto seen = clouds.india.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"token":"sealed-token","available_now":true,"duration":30,"platform":""})");
}

// Checks that the token request and the operation both go to the installation the config selects,
// and that an unusable private URL stops the command.
TEST(DeviceCloud, PCloudyReachesTheChosenInstallation) {
  Clouds clouds;
  // Not part of clouds.config(), so a command can learn its address from privateUrl alone.
  FakeCloud private_cloud;
  TestApp test(clouds.config());
  // Region names are case-sensitive. An unknown or non-text one falls back to India, and so does
  // Private when privateUrl is absent or not text. A given privateUrl is cut down to its origin:
  // its path, query and fragment do not appear in the targets checked below.
  struct Case {
    Json config_entries;
    FakeCloud* expected;
  };
  // clang-format off
  const Case cases[] = {
      {{{"dataCenter", "India"}}, &clouds.india},
      {{{"dataCenter", "Ind-West"}}, &clouds.ind_west},
      {{{"dataCenter", "USA"}}, &clouds.usa},
      {{{"dataCenter", "Singapore"}}, &clouds.singapore},
      {{{"dataCenter", "UAE"}}, &clouds.uae},
      {{{"dataCenter", "usa"}}, &clouds.india},
      {{{"dataCenter", 3}}, &clouds.india},
      {{{"dataCenter", "Private"}}, &clouds.india},
      {{{"dataCenter", "Private"}, {"privateUrl", 5}}, &clouds.india},
      {{{"dataCenter", "Private"}, {"privateUrl", private_cloud.origin() + "/pcloudy/base?x=1#f"}}, &private_cloud},
  };
  // clang-format on
  std::size_t before = 0;
  for (const Case& c : cases) {
    Json config = account();
    for (auto& [key, value] : c.config_entries.items()) config[key] = value;
    // The fakes are shared by all rows, so each row looks at the requests added since this count.
    before = c.expected->seen().size();
    auto reply =
        test.call("get_devices_from_device_cloud", {{"cloudProvider", "PCloudy"}, {"config", config}, {"os", ""}});
    EXPECT_EQ(reply.value, Json({{"data", "[]"}})) << config.dump();
    auto seen = c.expected->seen();
    ASSERT_EQ(seen.size(), before + 2) << config.dump();
    EXPECT_EQ(seen[before].target, "/api/access");
    EXPECT_EQ(seen[before + 1].target, "/api/devices");
  }
  std::size_t total = clouds.request_count() + private_cloud.seen().size();
  // A privateUrl that is text but empty or without a scheme is an error, with no fallback to India
  // as for a number or an absent entry.
  for (std::string bad : {"", "no-scheme.example/x"}) {
    Json config = account();
    config["dataCenter"] = "Private";
    config["privateUrl"] = bad;
    auto reply = test.call("get_apps_from_device_cloud",
                           {{"mobileOs", ""}, {"appName", ""}, {"cloudProvider", "PCloudy"}, {"config", config}});
    ASSERT_TRUE(reply.value.contains("error")) << reply.value.dump();
    EXPECT_FALSE(reply.value["error"].get<std::string>().empty());
    auto text = test.call("delete_app_in_device_cloud",
                          {{"cloudProvider", "PCloudy"}, {"config", config}, {"mobileApp", Json::object()}});
    EXPECT_FALSE(text.value.get<std::string>().empty());
  }
  // Neither the regions nor the private installation received anything for the bad URLs.
  EXPECT_EQ(clouds.request_count() + private_cloud.seen().size(), total);
}

// Checks the complete upload body first, then the naming rule on its own with a fixed date.
TEST(DeviceCloud, PCloudyUploadNamesTheFileByAppVersionAndExtension) {
  Clouds clouds;
  TestApp test(clouds.config());
  clouds.india.answer("/api/upload_file", {500, "", "text/plain"});
  fs::path app = test.home() / "build.v2.apk";
  std::ofstream(app, std::ios::binary) << "bytes";
  Json config = account();
  // A token in the config removes the /api/access request, which is why just one request is
  // expected.
  config["authToken"] = "tok";
  auto reply = test.call("upload_app_to_device_cloud", {{"filePath", app.string()},
                                                        {"mobileOs", "ios"},
                                                        {"appName", "Shop\"App"},
                                                        {"appVersion", " 1.2 "},
                                                        {"cloudProvider", "PCloudy"},
                                                        {"config", config}});
  EXPECT_EQ(reply.value, "Failed with status: 500 Internal Server Error");
  auto seen = clouds.india.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/upload_file");
  EXPECT_FALSE(seen[0].has("Authorization"));
  std::string boundary = boundary_of(seen[0]);
  // The name is built from the app name, "__v__", the version with its blanks kept, and the last
  // extension, so build.v2.apk contributes just .apk. The token travels as a form part, and the
  // filter is "all" although mobileOs is ios.
  std::string expected = part(boundary, "file", "bytes", "Shop\\\"App__v__ 1.2 .apk") + part(boundary, "token", "tok") +
                         part(boundary, "source_type", "raw") + part(boundary, "filter", "all") + "--" + boundary +
                         "--\r\n";
  EXPECT_EQ(seen[0].body, expected);

  struct Case {
    std::string file_name, version, expected;
  };
  // A name without a dot serves as the extension itself, and a trailing dot gives an empty one. A
  // version that is empty or just blanks and tabs is replaced by the date.
  const Case names[] = {
      {"a.b.ipa", "3", "App__v__3.ipa"},      {"noext", "3", "App__v__3.noext"},
      {"trailing.", "3", "App__v__3."},       {"a.apk", " \t", "App__v__05Mar2025.apk"},
      {"a.apk", "", "App__v__05Mar2025.apk"},
  };
  for (const Case& c : names) {
    // Called directly, because the date is a parameter here and the result does not depend on the
    // day of the run.
    EXPECT_EQ(pcloudy::upload_name(c.file_name, "App", c.version, "05Mar2025"), c.expected) << c.file_name;
  }
}

TEST(DeviceCloud, SharedRulesForNamesDatesAndStatuses) {
  // In std::tm months count from 0 and years from 1900, so 2 and 125 mean March 2025. The day must
  // be padded to two digits.
  std::tm date{};
  date.tm_mday = 5;
  date.tm_mon = 2;
  date.tm_year = 125;
  EXPECT_EQ(upload_date_text(date), "05Mar2025");
  date.tm_mday = 31;
  date.tm_mon = 11;
  EXPECT_EQ(upload_date_text(date), "31Dec2025");

  // 200 and 299 are the ends of the success range; 199 just below it must already fail.
  EXPECT_TRUE(check_status(200).ok());
  EXPECT_TRUE(check_status(299).ok());
  EXPECT_EQ(check_status(199).error().message, "Failed with status: 199 <unknown status code>");
  EXPECT_EQ(check_status(418).error().message, "Failed with status: 418 I'm a teapot");
  // Empty credentials still produce a header, the same value that the status test expects for
  // unreadable ones.
  EXPECT_EQ(net::basic_authorization("", ""), "Basic Og==");
  EXPECT_EQ(config_text(Json{{"k", "v"}}, "k"), "v");
  // Anything but a text value in an object reads as "": a config that is null, a string or an
  // array, and an entry that is null or a boolean.
  for (Json config : {Json(nullptr), Json("k"), Json::array({"k"}), Json{{"k", nullptr}}, Json{{"k", false}}}) {
    EXPECT_EQ(config_text(config, "k"), "") << config.dump();
  }
}

}  // namespace
}  // namespace kestrafin::cloud
