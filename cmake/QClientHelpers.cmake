# Build helpers shared by every folder: warnings, sanitizers, one static library per
# source folder and one test executable per test folder.

add_library(qclient_options INTERFACE)
target_compile_options(qclient_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
target_include_directories(qclient_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(QCLIENT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Test properties of every test: the sanitizer's own tracking of dynamic TLS blocks
  # (libraries that Qt loads at run time) keeps a bogus block that LeakSanitizer's
  # exit scan then faults on ("Tracer caught signal 11"). Without that tracking those
  # blocks are not scanned: a leak can only be reported falsely, never hidden.
  # LeakSanitizer reads the suppressions of memory that Qt itself loses.
  set(QCLIENT_SANITIZER_TEST_PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:intercept_tls_get_addr=0"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  # Tests on a real display (Xvfb): Qt's platform plugin runs its D-Bus module there, and
  # the stacks of what it loses stop inside libdbus (built without frame pointers) unless
  # allocations are unwound the slow way; then the suppression can name Qt's module
  # instead of libdbus, which our BlueZ layer calls itself.
  set(QCLIENT_SANITIZER_SCREEN_TEST_PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:intercept_tls_get_addr=0:fast_unwind_on_malloc=0"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
elseif(QCLIENT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Test properties of every test: ThreadSanitizer reads the suppressions of reports
  # that lie wholly inside Qt's own (uninstrumented) libraries.
  set(QCLIENT_SANITIZER_TEST_PROPERTIES
      ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
elseif(NOT QCLIENT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QCLIENT_SANITIZE must be empty, 'address' or 'thread'")
endif()
# A sanitizer's build runs the tests several times slower (ThreadSanitizer up to 15 times
# on the cases that move hundreds of megabytes): each case's time bound, there to end a
# hang, grows by this factor.
if(QCLIENT_SANITIZE STREQUAL "")
  set(QCLIENT_TEST_TIMEOUT_FACTOR 1)
else()
  set(QCLIENT_TEST_TIMEOUT_FACTOR 4)
endif()
if(NOT DEFINED QCLIENT_SANITIZER_SCREEN_TEST_PROPERTIES)
  set(QCLIENT_SANITIZER_SCREEN_TEST_PROPERTIES ${QCLIENT_SANITIZER_TEST_PROPERTIES})
endif()

# qclient_library(<name> [DEPS <targets>...])
# A static library from every .cpp of the calling folder (subfolders excluded).
function(qclient_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first code has not arrived yet still gives a linkable library.
    # Written once: a configure run does not make the library and what links it again.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${sources})
      file(WRITE ${sources} "")
    endif()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC qclient_options ${ARG_DEPS})
endfunction()

# The headers of libraries bound at their first use (platform/SystemLibrary.h): the
# target compiles against them and is linked without them, so the program starts
# without loading them.
function(qclient_headers_of target)
  foreach(library ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# Test code (test files and their support, never the libraries they test) compiles with
# these options after the build type's. Without optimisation it compiles in about half
# the time; the tested libraries keep the build type's optimisation. Benchmarks that use
# the test support keep the build type's optimisation for their own code, so that their
# anchors (plain loops beside the measured work) are compiled as the work is.
set(QCLIENT_TEST_COMPILE_OPTIONS "-O0" CACHE STRING
    "Compile options of the test code, after the build type's (empty: the build type's alone)")
add_library(qclient_test_options INTERFACE)
target_compile_options(qclient_test_options INTERFACE
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:QCLIENT_BENCHMARK>>>>:${QCLIENT_TEST_COMPILE_OPTIONS}>)
target_link_libraries(qclient_test_options INTERFACE qclient_options)

# qclient_required_in_ci(<message>): in CI (the environment variable CI is "true") a part
# of the tests that cannot be built is an error, not a warning, so that it cannot drop out
# of the run unseen.
function(qclient_required_in_ci message)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${message}")
  else()
    message(WARNING "${message}")
  endif()
endfunction()

# qclient_test(<name> [DEPS <targets>...] [EXCLUDE <files>...] [TIMEOUT <seconds>])
# One GoogleTest executable from every .cpp of the calling folder (but the EXCLUDE'd
# ones, which a support library of the folder builds once); each test case is
# registered with CTest on its own so `ctest -j` runs them in parallel. TIMEOUT (120
# when not given) bounds each test case; a folder whose cases start hundreds of tool
# processes, open projects by the dozen or move texts past the cap on texts (16 million
# characters) through several commands takes a longer bound, as such a case runs for
# minutes beside a full `ctest -j` on a loaded machine.
function(qclient_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QCLIENT_TEST_TIMEOUT_FACTOR}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qclient_test_options qclient_testsupport ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${QCLIENT_SANITIZER_TEST_PROPERTIES})
endfunction()

# qclient_test_paths(<target> <MACRO> <path> [<MACRO> <path>...])
# Paths of this build that a test needs (its output folder, a built tool, the example
# project). Each MACRO names a constant of testing_support::build_paths (declared in
# tests/support/BuildPaths.h, which the files using the MACRO include) whose value is
# compiled into one small generated file of the target. The test files themselves then
# compile alike in every checkout, so a fresh clone reuses the compiler cache.
function(qclient_test_paths target)
  set(args ${ARGN})
  set(definitions "")
  set(content "// Generated by CMake: the build paths of ${target}.\n#include \"support/BuildPaths.h\"\n\nnamespace testing_support::build_paths {\n")
  while(args)
    list(POP_FRONT args macro value)
    string(TOLOWER ${macro} variable)
    list(APPEND definitions ${macro}=testing_support::build_paths::${variable})
    string(APPEND content "const char* const ${variable} = R\"qclient(${value})qclient\";\n")
  endwhile()
  string(APPEND content "}  // namespace testing_support::build_paths\n")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths.cpp)
  file(GENERATE OUTPUT ${generated} CONTENT "${content}")
  target_sources(${target} PRIVATE ${generated})
  target_compile_definitions(${target} PRIVATE ${definitions})
endfunction()

# qclient_benchmark(<name> [DEPS <targets>...])
function(qclient_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES QCLIENT_BENCHMARK ON)
  target_link_libraries(${name} PRIVATE qclient_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# qclient_window_test(<target> <name> <timeout> [ENVIRONMENT <VAR=value>...])
# The cases of a GoogleTest executable that needs a real X server, each registered with
# CTest as a test of its own, <name>.<Suite>.<Case>, that RunOnXvfb.sh runs on a virtual
# X server of its own (skipped, 77, without Xvfb) within <timeout> seconds (grown under a
# sanitizer); ENVIRONMENT sets variables for every case. The slow cases of one program
# then run side by side under `ctest -j` rather than one after another in one process, and
# their cost (the bound, until a run has measured them) starts them before the quick ones.
function(qclient_window_test target name timeout)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  math(EXPR timeout "${timeout} * ${QCLIENT_TEST_TIMEOUT_FACTOR}")
  set(runner sh ${PROJECT_SOURCE_DIR}/tests/platform/ui/smoke/RunOnXvfb.sh)
  if(ARG_ENVIRONMENT)
    set(runner env ${ARG_ENVIRONMENT} ${runner})
  endif()
  # The runner starts each case's server; the list of cases is read without one.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  gtest_discover_tests(${target} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout} COST ${timeout}
                                  ${QCLIENT_SANITIZER_SCREEN_TEST_PROPERTIES})
endfunction()

# qclient_locale_runs(<test target> <gtest filter> [TIMEOUT <seconds>])
# The cases of the filter run once more under each host locale the program must not follow
# (case rules, number texts): tr_TR.UTF-8 (its I) and de_DE.UTF-8 (its decimal comma), each
# case on its own as qclient_test registers them, named "<locale>:<case>". The argument
# --qclient_locale (tests/support/LocaleRun.cpp) sets LC_ALL for the test program and the
# programs it starts and tells the C library before any test; a host without the locale
# skips the run, and fails it in CI (scripts/setup.sh generates the locales).
function(qclient_locale_runs target filter)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QCLIENT_TEST_TIMEOUT_FACTOR}")
  foreach(locale tr_TR.UTF-8 de_DE.UTF-8)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${locale}:" TEST_FILTER "${filter}"
                         EXTRA_ARGS "--qclient_locale=${locale}"
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77 LABELS locale
                                    ${QCLIENT_SANITIZER_TEST_PROPERTIES})
  endforeach()
endfunction()

# qclient_every_target(<result>): every target defined in the project's folders, for the
# steps that run once after all of them (shared objects' checks, precompiled headers).
function(qclient_every_target result)
  set(every "")
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND every ${targets})
  endwhile()
  set(${result} ${every} PARENT_SCOPE)
endfunction()
