# The programs that drive the real window under Xvfb over WebDriver (the interface's runs in
# tests/web and the window's own in tests/shell/e2e), all built against the one shared fixture:
# tests/web/e2e_support.hpp, the WebDriver client in tests/shell/e2e and the page scripts in
# tests/web/scripts. KESTRAFIN_E2E says whether this machine can run them.
find_program(WEBKIT_WEBDRIVER WebKitWebDriver)
find_program(XVFB_RUN xvfb-run)
if(TARGET kestrafin AND WEBKIT_WEBDRIVER AND XVFB_RUN)
  set(KESTRAFIN_E2E ON)
  # The WebDriver client, built once for all of them.
  add_library(kestrafin_webdriver STATIC ${PROJECT_SOURCE_DIR}/tests/shell/e2e/webdriver.cpp)
  target_include_directories(kestrafin_webdriver PUBLIC ${PROJECT_SOURCE_DIR}/tests/shell/e2e)
  target_link_libraries(kestrafin_webdriver PUBLIC kestrafin_core PkgConfig::HTTPLIB OpenSSL::Crypto
                        PRIVATE kestrafin_warnings)
else()
  set(KESTRAFIN_E2E OFF)
endif()

# A program driving the window: `source` built against the shared fixture, with the libraries
# given after it.
function(add_web_e2e_executable target source)
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
  target_link_libraries(${target} PRIVATE kestrafin_webdriver kestrafin_test_support GTest::gtest_main
                        kestrafin_warnings ${ARGN})
  target_compile_definitions(${target} PRIVATE KESTRAFIN_BINARY="$<TARGET_FILE:kestrafin>"
                                               KESTRAFIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                               KESTRAFIN_E2E_SCRIPTS="${PROJECT_SOURCE_DIR}/tests/web/scripts")
  add_dependencies(${target} kestrafin)
endfunction()

# One run of the program as the ctest `name` (label web); the runs share the one window.
function(add_web_e2e_test target source name timeout)
  add_web_e2e_executable(${target} ${source} ${ARGN})
  add_test(NAME ${name} COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES LABELS web TIMEOUT ${timeout} RESOURCE_LOCK webdriver_window)
endfunction()
