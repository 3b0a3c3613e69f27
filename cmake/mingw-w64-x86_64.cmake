# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour,
# which gives std::thread and std::mutex). Tests run under Wine through
# tools/wine-run, so CTest can discover and run them on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OXA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OXA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OXA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OXA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OXA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable carries its C and C++ runtime and the thread library, so it
# needs no DLL beyond Windows' own (and Wine finds nothing to look up).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests are listed when CTest starts rather than after each link, so building
# needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

get_filename_component(OXA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${OXA_SOURCE_ROOT}/tools/wine-run)
