# Compiler flags of the fuzz build (QCLIENT_FUZZ): every library is built with the
# fuzzer's coverage hooks, AddressSanitizer and UndefinedBehaviorSanitizer, so that the
# targets of tests/fuzz see the code they drive. Needs clang; use a build folder of its
# own (scripts/fuzz.sh makes build-fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QCLIENT_FUZZ needs clang: configure with CC=clang CXX=clang++ in a build folder of its own")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# The regression runs of the targets over their seed corpora are tests of this build.
enable_testing()

# SQLite is the well-kept engine under our parsers, not one of them: no coverage hooks
# there, so the fuzzer's feedback comes from our own code.
if(TARGET sqlite3mc)
  target_compile_options(sqlite3mc PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
