// LeakSanitizer settings for the git tests, for two losses inside Debian's libgit2 1.5.1:
// - the PCRE2 match data of its regular expressions (used when it reads remotes from the
//   configuration), once per lookup; nothing else in this program uses PCRE2;
// - its SSH transport's known-hosts list and host-key texts, once per SSH connection.
// Both are matched by where libgit2 allocates them, so leaks of our own (an object we
// obtained and did not free) stay visible. The full stack walk lets the second rule see the
// libgit2 entry point behind the library's unnamed internal frames.

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpcre2-8.so\n"
         "leak:git_remote_connect_ext\n";
}
