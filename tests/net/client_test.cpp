// The HTTP client against real servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/http.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalServer;

using Clock = std::chrono::steady_clock;

// One handler serves four methods and stores the request it got, so each send is followed by
// checks on what really arrived at the server.
TEST(HttpClient, SendsMethodHeadersQueryAndBodiesAsGiven) {
  LocalServer local;
  // Overwritten by every request. The handler fills it before the response goes out, so the test
  // may read it once send has returned.
  httplib::Request seen;
  auto record = [&](const httplib::Request& request, httplib::Response& response) {
    seen = request;
    response.status = 201;
    response.set_header("X-Answer", "forty-two");
    response.set_content(R"({"ok":true})", "application/json");
  };
  local.server().Post("/echo", record);
  local.server().Put("/echo", record);
  local.server().Delete("/echo", record);
  local.server().Get("/echo", record);
  local.start();
  Client client;

  auto json_request = Request::post(local.url("/echo?fixed=1"));
  // The address already has a query, so these pairs must be added to it. The space, the & and the
  // = have to be encoded, or the server would split the value or cut it short.
  json_request.query = {{"q", "a b&c=d"}};
  json_request.headers.set("X-Custom", "value");
  json_request.json(Json{{"name", "ü"}});
  auto response = client.send(json_request);
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.get_param_value("fixed"), "1");
  EXPECT_EQ(seen.get_param_value("q"), "a b&c=d");
  EXPECT_EQ(seen.get_header_value("X-Custom"), "value");
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(seen.get_header_value("User-Agent"), desktop_user_agent());
  // With an Expect header, a client may wait for an interim answer before it sends the body.
  EXPECT_FALSE(seen.has_header("Expect"));
  EXPECT_EQ(seen.body, R"({"name":"ü"})");
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->reason, "Created");
  // Looked up in a different letter case than the server sent, since header names ignore case.
  EXPECT_EQ(response->headers.get("x-ANSWER"), "forty-two");
  EXPECT_EQ(response->media_type(), "application/json");
  EXPECT_EQ(response->json(), (Json{{"ok", true}}));
  EXPECT_TRUE(response->success());

  auto form_request = Request::post(local.url("/echo"));
  form_request.form({{"grant_type", "refresh_token"}, {"token", "a+b/c="}});
  // A header set on the request replaces the client's default of the same name.
  form_request.headers.set("User-Agent", "Custom/1.0");
  ASSERT_TRUE(client.send(form_request).ok());
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
  // The +, / and = of the value arrive as %2B, %2F and %3D; a bare + in a form would be read as a
  // space.
  EXPECT_EQ(seen.body, "grant_type=refresh_token&token=a%2Bb%2Fc%3D");
  EXPECT_EQ(seen.get_header_value("User-Agent"), "Custom/1.0");
  EXPECT_TRUE(seen.target.find('?') == std::string::npos);

  for (const char* method : {"PUT", "DELETE"}) {
    Request other = Request::get(local.url("/echo"));
    other.method = method;
    // The explicit length of 10 keeps both NUL bytes; built from the literal alone, the string
    // would end after "raw".
    other.bytes(std::string("raw\0bytes\0", 10), "application/octet-stream");
    ASSERT_TRUE(client.send(other).ok()) << method;
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.body, std::string("raw\0bytes\0", 10));
  }

  // A POST without a body must still be sent as a POST, with empty content.
  auto empty_post = Request::post(local.url("/echo"));
  empty_post.basic_auth("id:x", "s3cret");
  ASSERT_TRUE(client.send(empty_post).ok());
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.get_header_value("Authorization"), "Basic aWQ6eDpzM2NyZXQ=");

  auto bad_header = Request::get(local.url("/echo"));
  // The line break would end this header and start a second one, so the client must refuse to send
  // the request.
  bad_header.headers.set("X-Split", "a\r\nInjected: yes");
  auto refused = client.send(bad_header);
  ASSERT_FALSE(refused.ok());
  // The refusal must not quote the rejected value either.
  EXPECT_EQ(refused.error().message.find("Injected"), std::string::npos);
}

TEST(HttpClient, ErrorsNameTheFaultButNeverTheAddress) {
  Client client({.connect_timeout = 2s});
  // Has a marker in the path and another in the query, so the loop below notices if either part of
  // the address leaks into a message.
  const std::string secret_path = "/private/token-abc123?key=s3cret";

  // Nothing listens on this port, so the address is valid and the connection itself fails.
  auto refused = client.send(Request::get("http://127.0.0.1:" + std::to_string(testing::closed_port()) + secret_path));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::connect);

  // Without a scheme the address is refused as invalid and not completed by a guess.
  auto no_scheme = client.send(Request::get("127.0.0.1" + secret_path));
  ASSERT_FALSE(no_scheme.ok());
  EXPECT_EQ(no_scheme.error().kind, ErrorKind::invalid_url);

  for (const auto* result : {&refused, &no_scheme}) {
    EXPECT_EQ(result->error().message.find("token-abc123"), std::string::npos) << result->error().message;
    EXPECT_EQ(result->error().message.find("s3cret"), std::string::npos) << result->error().message;
  }
}

TEST(HttpClient, BodyTextIsDecodedByItsCharset) {
  LocalServer local;
  local.server().Get("/latin1", [](const httplib::Request&, httplib::Response& response) {
    // The byte E9 is é in ISO-8859-1 but invalid alone in UTF-8, so the text is right only if the
    // charset is honoured. The capital letter and the quotes in the parameter must not hide it.
    response.set_content("caf\xe9", "text/plain; Charset=\"ISO-8859-1\"");
  });
  local.server().Get("/plain", [](const httplib::Request&, httplib::Response& response) {
    // Without a charset the body is read as UTF-8, and the invalid byte FF becomes U+FFFD.
    response.set_content("ok \xff", "text/plain");
  });
  local.server().Get("/unknown", [](const httplib::Request&, httplib::Response& response) {
    // An unknown charset name falls back to UTF-8 and does not fail the call.
    response.set_content("caf\xc3\xa9", "text/plain; charset=no-such-charset");
  });
  local.start();
  Client client;
  EXPECT_EQ(client.send(Request::get(local.url("/latin1")))->text(), "café");
  EXPECT_EQ(client.send(Request::get(local.url("/plain")))->text(), "ok \xEF\xBF\xBD");
  EXPECT_EQ(client.send(Request::get(local.url("/unknown")))->text(), "café");
  // FF FE marks little-endian order, so the following bytes 61 00 are "a", and the mark itself is
  // not part of the text. The length of 4 is given because the literal contains a NUL.
  EXPECT_EQ(decode_text(std::string_view("\xff\xfe"
                                         "a\0",
                                         4),
                        "UTF-16"),
            "a");
}

TEST(HttpClient, RedirectsFollowThePolicyAndStayOnHttp) {
  LocalServer local;
  local.server().Get("/hop",
                     [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/target"); });
  local.server().Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("landed", "text/plain");
  });
  local.server().Get("/loop",
                     [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
  local.server().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
    // Sends the client from HTTP to a local file, which must end in an error and never in the
    // file's content.
    response.set_redirect("file:///etc/passwd");
  });
  local.start();
  Client client;

  auto followed = client.send(Request::get(local.url("/hop")));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "landed");

  auto kept = Request::get(local.url("/hop"));
  // With redirects off, the 302 is an ordinary successful result, and the caller can read the
  // target from its location header.
  kept.redirects = RedirectPolicy{RedirectMode::none};
  auto not_followed = client.send(kept);
  ASSERT_TRUE(not_followed.ok());
  EXPECT_EQ(not_followed->status, 302);
  EXPECT_EQ(not_followed->headers.get("location"), "/target");

  // The page redirects to itself, so only the limit of 3 can end the request.
  auto looping = Client({.redirects = {RedirectMode::follow, 3}}).send(Request::get(local.url("/loop")));
  ASSERT_FALSE(looping.ok());
  EXPECT_EQ(looping.error().kind, ErrorKind::too_many_redirects);

  auto to_file = client.send(Request::get(local.url("/to-file")));
  ASSERT_FALSE(to_file.ok());
  EXPECT_EQ(to_file.error().kind, ErrorKind::invalid_url);
}

TEST(HttpClient, MultipartSendsFilesAndEscapesTheirNames) {
  testing::TempDir folder;
  std::string file_content(300000, 'z');
  // The different ending shows whether the tail of the file arrived, which a run of equal letters
  // would not.
  file_content += "end";
  // The stream is a temporary, so the file is closed and complete before the upload reads it.
  std::ofstream(folder / "app.apk", std::ios::binary) << file_content;

  LocalServer local;
  httplib::Request seen;
  local.server().Post("/upload", [&](const httplib::Request& request, httplib::Response&) { seen = request; });
  local.start();

  Multipart form;
  // Combines the three kinds of part: a text field, a file read from disk and bytes in memory with
  // a file name of their own. That last name holds a quote and a line break, which could otherwise
  // end the part's header early.
  form.text("custom_id", "my app")
      .file("file", folder / "app.apk")
      .bytes("log", "line 1\n", "a\"b\r\nX-Evil: 1.txt", "text/plain");
  auto request = Request::post(local.url("/upload"));
  request.multipart(std::move(form));
  auto response = Client().send(request);
  ASSERT_TRUE(response.ok()) << response.error().message;

  ASSERT_TRUE(seen.has_file("custom_id"));
  EXPECT_EQ(seen.get_file_value("custom_id").content, "my app");
  auto file = seen.get_file_value("file");
  EXPECT_EQ(file.filename, "app.apk");
  EXPECT_EQ(file.content, file_content);
  auto log = seen.get_file_value("log");
  EXPECT_EQ(log.content, "line 1\n");
  EXPECT_EQ(log.content_type, "text/plain");
  // The quote is sent as %22, the carriage return as %0D and the line feed as %0A, so the whole
  // name stays inside one quoted value.
  EXPECT_EQ(log.filename, "a%22b%0D%0AX-Evil: 1.txt");
  EXPECT_FALSE(seen.has_header("X-Evil"));

  Multipart missing;
  missing.file("file", folder / "absent.apk");
  auto missing_request = Request::post(local.url("/upload"));
  missing_request.multipart(std::move(missing));
  // The absent file is reported by send as a file error, which a caller can tell apart from a
  // network fault.
  auto failed = Client().send(missing_request);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::file);

  // The other way of escaping a name: a backslash goes before quotes and backslashes, and line
  // breaks become the letters \r and \n.
  EXPECT_EQ(backslash_quoted("a\"b\\c\r\nd"), "a\\\"b\\\\c\\r\\nd");
}

TEST(HttpClient, MultipartFileThatShrinksWhileSentFailsAsAFileError) {
  testing::TempDir folder;
  const fs::path app = folder / "app.apk";
  // Larger than what the loopback socket buffers take before the server reads.
  std::ofstream(app, std::ios::binary).close();
  // 64 << 20 is 67108864 bytes, or 64 MiB. Resizing sets the length without writing the content.
  fs::resize_file(app, 64 << 20);

  LocalServer local;
  // Runs before the body is read, while the client is still sending.
  local.server().set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    // Cuts the file to 1000 bytes after the client has announced the full length, so the promised
    // body can no longer be completed.
    fs::resize_file(app, 1000);
    // Lets the server go on to its normal routing, so the body is still read and the client is not
    // stopped by an early answer.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  local.server().Post("/upload", [](const httplib::Request&, httplib::Response&) {});
  local.start();

  auto request = Request::post(local.url("/upload"));
  request.multipart(Multipart().file("file", app));
  auto response = Client().send(request);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().kind, ErrorKind::file);
  // The message gives the bare file name and not the folder it is in.
  EXPECT_EQ(response.error().message,
            "cannot read the file to upload: app.apk: the file got shorter while it was sent");
}

// A body of `chunks` pieces of 1 KiB, or without end when `chunks` is 0.
void serve_chunks(httplib::Server& server, const std::string& path, int chunks, std::atomic<bool>& client_gone) {
  // The counter is captured by value, but the flag by reference, so the flag has to live as long
  // as the handler can run.
  server.Get(path, [chunks, &client_gone](const httplib::Request&, httplib::Response& response) {
    response.status = 206;
    // The provider is called again for each piece and counts them in its own captured variable,
    // which is why the lambda is mutable. Each response gets a new provider and so starts from 0.
    response.set_chunked_content_provider(
        "application/octet-stream", [chunks, &client_gone, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
          // Reached only for a limited body: done ends the chunked response properly, so the
          // client sees a complete body.
          if (chunks > 0 && sent == chunks) {
            sink.done();
            return true;
          }
          // The letter tells which piece this is: the first is all a and the tenth, with sent at
          // 9, is all j.
          std::string piece(1024, static_cast<char>('a' + sent % 26));
          ++sent;
          // A failed write means that the connection is gone; returning false stops the provider,
          // which would otherwise go on without end.
          if (!sink.write(piece.data(), piece.size())) {
            client_gone = true;
            return false;
          }
          // Slows the endless body to about 1 KiB every 5 ms, so it does not flood the connection.
          if (chunks == 0) std::this_thread::sleep_for(5ms);
          return true;
        });
  });
}

TEST(HttpClient, StreamingHandsOverChunksAndStopsWhenAsked) {
  LocalServer local;
  std::atomic<bool> client_gone = false;
  serve_chunks(local.server(), "/ten", 10, client_gone);
  serve_chunks(local.server(), "/endless", 0, client_gone);
  local.start();
  Client client;

  long head_status = 0;
  std::string received;
  // The first handler gets the head and the second gets the body bytes. Either one stops the
  // transfer by returning false.
  StreamHandlers collect{[&](const Response& head) {
                           head_status = head.status;
                           // The head has to be handed over before the first body byte.
                           EXPECT_TRUE(received.empty());
                           return true;
                         },
                         [&](std::string_view chunk) {
                           received += chunk;
                           return true;
                         }};
  auto streamed = client.send_streaming(Request::get(local.url("/ten")), collect);
  ASSERT_TRUE(streamed.ok()) << streamed.error().message;
  EXPECT_EQ(head_status, 206);
  EXPECT_EQ(streamed->status, 206);
  // Bytes given to the handler are not also collected in the response.
  EXPECT_TRUE(streamed->body.empty());
  ASSERT_EQ(received.size(), 10 * 1024u);
  // Offset 9216 is the start of the tenth piece, so finding j there shows that the pieces came in
  // order with none missing.
  EXPECT_EQ(received.substr(9 * 1024, 3), "jjj");

  std::size_t bytes = 0;
  // The head handler may be left null. The other one returns false once 8192 bytes have come in,
  // and since the body never ends, only that can finish the call.
  auto stopped = client.send_streaming(Request::get(local.url("/endless")), {nullptr, [&](std::string_view chunk) {
                                                                               bytes += chunk.size();
                                                                               return bytes < 8 * 1024;
                                                                             }});
  ASSERT_FALSE(stopped.ok());
  // A stop requested by the caller is reported as an error of its own kind, so it is not mistaken
  // for a complete download.
  EXPECT_EQ(stopped.error().kind, ErrorKind::aborted);

  // Refusing the head must end the request before the body handler is called even once.
  auto refused_head =
      client.send_streaming(Request::get(local.url("/ten")), {[](const Response&) { return false; },
                                                              [](std::string_view) {
                                                                ADD_FAILURE() << "no body byte after a refused head";
                                                                return true;
                                                              }});
  ASSERT_FALSE(refused_head.ok());
  EXPECT_EQ(refused_head.error().kind, ErrorKind::aborted);
}

TEST(HttpClient, HeadOnlyReturnsAtTheHeadAndTimeOutsAreKept) {
  LocalServer local;
  std::atomic<bool> client_gone = false;
  serve_chunks(local.server(), "/endless", 0, client_gone);
  local.server().Get("/redirect",
                     [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/endless"); });
  local.start();
  Client client({.timeout = 5s});

  auto started = Clock::now();
  // Goes through a redirect to an endless body. The 206 below shows that the head returned is that
  // of the final response and not the redirect's 302.
  auto head = client.send_head_only(Request::get(local.url("/redirect")));
  ASSERT_TRUE(head.ok()) << head.error().message;
  EXPECT_EQ(head->status, 206);
  // Well below the client's 5 s time-out, so the call returned because it had the head and not
  // because time ran out.
  EXPECT_LT(Clock::now() - started, 2s);

  testing::SilentListener silent;
  started = Clock::now();
  auto hung = Client({.timeout = 400ms}).send_head_only(Request::get(silent.url()));
  auto waited = Clock::now() - started;
  ASSERT_FALSE(hung.ok());
  EXPECT_EQ(hung.error().kind, ErrorKind::timed_out);
  // The lower bound shows that the call really waited; it is 50 ms under the time-out to allow for
  // timer inaccuracy. The upper bound leaves room for a slow machine.
  EXPECT_GE(waited, 350ms);
  EXPECT_LT(waited, 3s);

  // A per-request time-out overrides the client's.
  auto request = Request::get(silent.url());
  // The client allows 60 s, so returning within 3 s is possible only if the request's own 300 ms
  // applies.
  request.timeout = 300ms;
  started = Clock::now();
  EXPECT_EQ(Client({.timeout = 60s}).send(request).error().kind, ErrorKind::timed_out);
  EXPECT_LT(Clock::now() - started, 3s);
}

TEST(HttpClient, HttpsTrustsOnlyTheConfiguredAuthority) {
  testing::TempDir folder;
  // Makes an authority, and a server certificate with its key, in the temporary folder, so the
  // test needs no certificate installed on the machine.
  auto certificates = testing::make_test_certificates(folder.path());
  LocalServer local(certificates.certificate, certificates.key);
  local.server().Get("/secure", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("tls ok", "text/plain");
  });
  local.start();

  // Naming the test authority is what makes this server's certificate acceptable.
  auto trusted = Client({.ca_file = certificates.ca}).send(Request::get(local.url("/secure")));
  ASSERT_TRUE(trusted.ok()) << trusted.error().message;
  EXPECT_EQ(trusted->body, "tls ok");

  // The same server and address without that authority: the default trust does not know it, so the
  // request fails with a TLS error and returns no body.
  auto untrusted = Client().send(Request::get(local.url("/secure")));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind, ErrorKind::tls);
}

TEST(HttpClient, UserAgentNamesTheSystemFromOsRelease) {
  struct Case {
    const char* os_release;
    const char* expected;
  };
  // A version made of numbers is filled up to three parts and loses leading zeros, so 12 becomes
  // 12.0.0 and 22.04 becomes 22.4.0. One with other text, such as 2023.1-beta, is kept as it is.
  // Double or single quotes are removed. Without a version, a rolling BUILD_ID is used, with the
  // codename in brackets if there is one, and an empty file gives Unknown.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "Linux 12.0.0"},
      {"VERSION_ID=22.04\n", "Linux 22.4.0"},
      {"VERSION_ID='15.5.1'\n", "Linux 15.5.1"},
      {"VERSION_ID=\"2023.1-beta\"\n", "Linux 2023.1-beta"},
      {"ID=arch\nBUILD_ID=rolling\n", "Linux Rolling Release"},
      {"BUILD_ID=rolling\nVERSION_CODENAME=tumble\n", "Linux Rolling Release (tumble)"},
      {"", "Linux Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_text_from_os_release(c.os_release), c.expected);
  // Only the start and the end are compared, because the part between them depends on the system
  // that runs the test.
  EXPECT_TRUE(desktop_user_agent().starts_with("Kestrafin-DeskTop/0.0.0 (Linux "));
  EXPECT_TRUE(desktop_user_agent().ends_with("; x86_64)"));
}

}  // namespace
}  // namespace kestrafin::net
