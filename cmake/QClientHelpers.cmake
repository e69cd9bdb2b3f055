# Build helpers shared by every folder: warnings, sanitizers, one static library per
# source folder and one test executable per test folder.

add_library(qclient_options INTERFACE)
target_compile_options(qclient_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
target_include_directories(qclient_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(QCLIENT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QCLIENT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QCLIENT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QCLIENT_SANITIZE must be empty, 'address' or 'thread'")
endif()

# qclient_library(<name> [DEPS <targets>...])
# A static library from every .cpp of the calling folder (subfolders excluded).
function(qclient_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first code has not arrived yet still gives a linkable library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC qclient_options ${ARG_DEPS})
endfunction()

# qclient_test(<name> [DEPS <targets>...])
# One GoogleTest executable from every .cpp of the calling folder; each test case is
# registered with CTest on its own so `ctest -j` runs them in parallel.
function(qclient_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qclient_options qclient_testsupport ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# qclient_benchmark(<name> [DEPS <targets>...])
function(qclient_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qclient_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
