#pragma once

// libcurl, loaded the first time a request is made or a web address parsed rather than when
// the program starts. It brings two dozen libraries of its own (TLS stacks, Kerberos, LDAP,
// IDN...) whose loading and set-up were most of the start-up of a program that never sends
// a request, such as a headless run of local commands.

#include <curl/curl.h>

namespace kestrafin::net {

// The entry points in use, with libcurl's own signatures.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_mime_init) mime_init;
  decltype(&::curl_mime_addpart) mime_addpart;
  decltype(&::curl_mime_name) mime_name;
  decltype(&::curl_mime_data) mime_data;
  decltype(&::curl_mime_data_cb) mime_data_cb;
  decltype(&::curl_mime_headers) mime_headers;
  decltype(&::curl_mime_filedata) mime_filedata;
  decltype(&::curl_mime_filename) mime_filename;
  decltype(&::curl_mime_type) mime_type;
  decltype(&::curl_mime_free) mime_free;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The library, loaded and globally initialised once (thread-safe). Throws
// std::runtime_error naming the library and the loader's reason when it cannot be loaded.
const CurlLibrary& curl();

}  // namespace kestrafin::net
