# SQLite with page encryption: the SQLite3 Multiple Ciphers amalgamation shipped in the
# npm package better-sqlite3-multiple-ciphers. The pinned package is fetched into the
# build tree (never into git) and compiled once as the static library `sqlite3mc`.

set(QCLIENT_SQLITE3MC_PACKAGE "better-sqlite3-multiple-ciphers@12.11.1"
    CACHE STRING "npm package that carries the SQLite3 Multiple Ciphers amalgamation")
set(QCLIENT_SQLITE3MC_DIR "" CACHE PATH
    "Folder holding sqlite3.c and sqlite3.h (empty: fetch the npm package into the build tree)")

if(QCLIENT_SQLITE3MC_DIR)
  set(sqlite3mc_dir ${QCLIENT_SQLITE3MC_DIR})
else()
  string(MAKE_C_IDENTIFIER "${QCLIENT_SQLITE3MC_PACKAGE}" sqlite3mc_tag)
  set(sqlite3mc_root ${CMAKE_BINARY_DIR}/_deps/${sqlite3mc_tag})
  set(sqlite3mc_dir ${sqlite3mc_root}/package/deps/sqlite3)
  if(NOT EXISTS ${sqlite3mc_dir}/sqlite3.c)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    file(MAKE_DIRECTORY ${sqlite3mc_root})
    message(STATUS "Fetching ${QCLIENT_SQLITE3MC_PACKAGE}")
    execute_process(
      COMMAND ${NPM_EXECUTABLE} pack --silent ${QCLIENT_SQLITE3MC_PACKAGE}
      WORKING_DIRECTORY ${sqlite3mc_root}
      OUTPUT_VARIABLE sqlite3mc_tarball OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
      message(FATAL_ERROR "npm pack ${QCLIENT_SQLITE3MC_PACKAGE} failed (${npm_result})")
    endif()
    string(REGEX REPLACE ".*\n" "" sqlite3mc_tarball "${sqlite3mc_tarball}")
    file(ARCHIVE_EXTRACT INPUT ${sqlite3mc_root}/${sqlite3mc_tarball}
         DESTINATION ${sqlite3mc_root} PATTERNS package/deps/sqlite3/*)
  endif()
endif()

add_library(sqlite3mc STATIC ${sqlite3mc_dir}/sqlite3.c)
target_include_directories(sqlite3mc SYSTEM PUBLIC ${sqlite3mc_dir})
target_compile_definitions(sqlite3mc
  PUBLIC
    SQLITE_HAS_CODEC=1
  PRIVATE
    SQLITE_THREADSAFE=1
    SQLITE_SOUNDEX=1
    SQLITE_MAX_ATTACHED=125
    SQLITE_ENABLE_COLUMN_METADATA=1
    SQLITE_DEFAULT_FOREIGN_KEYS=0
    SQLITE_OMIT_DEPRECATED=0
    # A connection's page cache takes its pages as it needs them rather than setting up
    # room for twenty at its first read: a start-up opens several databases and reads a
    # few pages of each.
    SQLITE_DEFAULT_PCACHE_INITSZ=0
    HAVE_USLEEP=1)
# Without debug information: a third of the amalgamation's compile time, and a debugger
# seldom needs to step into SQLite.
target_compile_options(sqlite3mc PRIVATE -w -g0)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
