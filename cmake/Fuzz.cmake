# The fuzz targets under fuzz/ need clang's libFuzzer, while the rest of the build may use
# another compiler, so fuzz/ is built as a project of its own with clang and each target
# runs for a bounded time as a ctest test (label "fuzz").
include(ExternalProject)
find_program(KESTRAFIN_CLANGXX NAMES clang++ clang++-14 REQUIRED)

set(fuzz_binary_dir ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(kestrafin_fuzz
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${fuzz_binary_dir}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KESTRAFIN_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DKESTRAFIN_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DKESTRAFIN_WERROR=${KESTRAFIN_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# Seconds each target fuzzes in a test run.
set(KESTRAFIN_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz test runs")

# A fresh working corpus each run (the seeds stay as written); a crashing input is kept
# as fuzz/artifacts/<kind>-<hash> for replaying with the target alone.
add_test(NAME fuzz_zip_unpack
  COMMAND sh -c "rm -rf corpus-zip && mkdir -p corpus-zip artifacts && exec ./fuzz_zip_unpack \
-max_total_time=${KESTRAFIN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
-dict=${PROJECT_SOURCE_DIR}/fuzz/zip.dict -artifact_prefix=artifacts/ corpus-zip zip-seeds"
  WORKING_DIRECTORY ${fuzz_binary_dir})
set_tests_properties(fuzz_zip_unpack PROPERTIES LABELS fuzz TIMEOUT 600)

add_test(NAME fuzz_request_line
  COMMAND sh -c "rm -rf corpus-request && mkdir -p corpus-request artifacts && exec ./fuzz_request_line \
-max_total_time=${KESTRAFIN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=200000 -print_final_stats=1 \
-dict=${PROJECT_SOURCE_DIR}/fuzz/json.dict -artifact_prefix=artifacts/ corpus-request \
${PROJECT_SOURCE_DIR}/fuzz/request-seeds"
  WORKING_DIRECTORY ${fuzz_binary_dir})
set_tests_properties(fuzz_request_line PROPERTIES LABELS fuzz TIMEOUT 600)
