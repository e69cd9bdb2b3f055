# Compiler caching: when ccache is installed it launches every C and C++ compile. Its base
# folder is the checkout and the working folder is left out of the hash, so a fresh clone
# in another folder (as CI makes) or another work tree reuses what an earlier build on the
# same machine compiled. A machine without ccache builds as before.

option(QCLIENT_CCACHE "Use ccache as the compiler launcher when it is installed" ON)
set(QCLIENT_CCACHE_MAXSIZE "5G" CACHE STRING "Upper bound of the compiler cache's size")

if(QCLIENT_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    # The base folder is the folder above the checkout, so build folders outside the
    # source tree (build-asan beside it, work trees next to it) hash alike too.
    get_filename_component(qclient_ccache_base "${PROJECT_SOURCE_DIR}/.." ABSOLUTE)
    set(qclient_ccache_launcher
        ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${qclient_ccache_base}
        CCACHE_NOHASHDIR=true
        CCACHE_MAXSIZE=${QCLIENT_CCACHE_MAXSIZE}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${qclient_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${qclient_ccache_launcher})
    message(STATUS "Compiler cache: ${CCACHE_PROGRAM} (base ${qclient_ccache_base})")
  endif()
endif()
