# The shared objects the build makes (the speech library beside the program, the simulated
# vendor libraries of the tests) are loaded by a program that exports nothing to them: a
# symbol that only the program or a test could supply makes the load fail, as it did on
# the device. Each is linked with --no-undefined, so such a symbol fails the link, and the
# test built here opens every one of them with every symbol bound at once (RTLD_NOW), in
# a process of its own that exports nothing of ours.
#
# qclient_check_shared_objects() runs once, after every folder has defined its targets.
# A target with the property QCLIENT_UNDEFINED_ON_PURPOSE (the test's own fixture of a
# library that needs a symbol nobody supplies) is left out of both.
function(qclient_check_shared_objects)
  qclient_every_target(targets)
  set(objects "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(onPurpose ${target} QCLIENT_UNDEFINED_ON_PURPOSE)
    if((type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY") AND NOT onPurpose)
      list(APPEND objects ${target})
    endif()
  endforeach()

  # clang leaves its sanitizers' run-time to the program that loads a shared object (GCC
  # links it into each), so under clang's sanitizers the load test alone holds the line.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QCLIENT_FUZZ OR NOT QCLIENT_SANITIZE STREQUAL ""))
    message(STATUS "Shared objects: clang's sanitizers, linked without --no-undefined")
  else()
    foreach(target IN LISTS objects)
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endforeach()
  endif()

  set(list_file ${PROJECT_BINARY_DIR}/shared-objects.txt)
  set(content "")
  foreach(target IN LISTS objects)
    string(APPEND content "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${list_file} CONTENT "${content}")

  if(QCLIENT_BUILD_TESTS AND TARGET GTest::gtest_main)
    set(tests ${PROJECT_SOURCE_DIR}/tests/platform/loading)
    # A library that needs the UTF-8 encoder of the program, which the program does not
    # export: the load test shows that its process supplies nothing of ours either.
    add_library(unresolved_fixture SHARED ${tests}/fixture/NeedsTheProgram.cpp)
    set_target_properties(unresolved_fixture PROPERTIES QCLIENT_UNDEFINED_ON_PURPOSE ON
                          LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/platform/loading)
    add_executable(test_built_libraries ${tests}/BuiltLibrariesLoadTest.cpp)
    target_link_libraries(test_built_libraries PRIVATE qclient_test_options GTest::gtest_main ${CMAKE_DL_LIBS})
    if(TARGET qclient_tts_espeak)
      set(speech_library $<TARGET_FILE:qclient_tts_espeak>)
    else()
      set(speech_library "")
    endif()
    target_compile_definitions(test_built_libraries PRIVATE
      QCLIENT_SHARED_OBJECTS_LIST="${list_file}"
      QCLIENT_SPEECH_LIBRARY="${speech_library}"
      QCLIENT_UNRESOLVED_FIXTURE="$<TARGET_FILE:unresolved_fixture>")
    add_dependencies(test_built_libraries unresolved_fixture ${objects})
    gtest_discover_tests(test_built_libraries DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                         ${QCLIENT_SANITIZER_TEST_PROPERTIES})
  endif()
endfunction()
