# Precompiled headers: the standard library's headers that nearly every test source reads,
# and GoogleTest's, are compiled once for the test code (its own options,
# QCLIENT_TEST_COMPILE_OPTIONS) and taken by every test target. GCC takes a precompiled
# header only where the options that shape it match (optimisation, -fPIC, the macros it was
# made with); -Winvalid-pch, which CMake adds, warns wherever it does not. Every source
# still includes what it uses: a build with -DQCLIENT_PRECOMPILED_HEADERS=OFF compiles as
# well. (The libraries of src are left as they are: GCC 12 inlines the standard library
# differently with the header precompiled and then gives a false -Wstringop-overflow
# alarm in CString.cpp.)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QCLIENT_FUZZ)
  set(qclient_pch_default ON)
else()
  set(qclient_pch_default OFF)
endif()
option(QCLIENT_PRECOMPILED_HEADERS "Compile the common headers once (GCC's precompiled headers)"
       ${qclient_pch_default})

# The standard headers the test sources read most (nearly all of them read most of these).
set(QCLIENT_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <tuple> <unordered_map>
  <utility> <variant> <vector>)

# qclient_pch_host(<name> LINKS <targets>... OPTIONS <compile options>... HEADERS <headers>...)
# The target that compiles a precompiled header for the targets that reuse it: an object
# library of one empty source with just the options its users share.
function(qclient_pch_host name)
  cmake_parse_arguments(ARG "" "" "LINKS;OPTIONS;HEADERS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled header's own compilation.\n")
  endif()
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# qclient_links_any(<target> <result> <candidates>...): whether the target links one of
# the candidates itself.
function(qclient_links_any target result)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(found OFF)
  foreach(candidate IN LISTS ARGN)
    if(candidate IN_LIST links)
      set(found ON)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# qclient_precompile_headers(): runs once, after every folder has defined its targets.
# The test code that links the test support (Qt, so -fPIC, and GoogleTest with it) takes
# the standard headers and GoogleTest's. Other targets (the libraries, benchmarks,
# simulated vendor libraries, peers, fuzz replays) compile as they are.
function(qclient_precompile_headers)
  if(NOT QCLIENT_PRECOMPILED_HEADERS OR NOT QCLIENT_BUILD_TESTS)
    return()
  endif()
  set(tests "")
  qclient_every_target(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(benchmark ${target} QCLIENT_BENCHMARK)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(NOT sources MATCHES "\\.cpp(;|$)" OR benchmark OR own)
      continue()
    endif()
    qclient_links_any(${target} test_code qclient_test_options)
    qclient_links_any(${target} test_support qclient_testsupport qclient_pagetestsupport)
    if(test_code AND (test_support OR target STREQUAL "qclient_testsupport"))
      list(APPEND tests ${target})
    endif()
  endforeach()

  if(tests)
    qclient_pch_host(qclient_pch_test LINKS qclient_test_options GTest::gtest OPTIONS -fPIC
                     HEADERS <gtest/gtest.h> ${QCLIENT_PCH_STANDARD_HEADERS})
    foreach(target IN LISTS tests)
      target_precompile_headers(${target} REUSE_FROM qclient_pch_test)
    endforeach()
  endif()
endfunction()
