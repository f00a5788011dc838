# Cross-compiling for Windows 10/11 on x86-64 with mingw-w64 (posix threads:
# Qt needs std::thread and the C++ runtime's mutexes).
#
#   LOTBOOK_WINDOWS_PREFIX  the folder of the Windows Qt, SQLite and shapelib
#                           that tools/windows/qt.sh builds
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT LOTBOOK_WINDOWS_PREFIX AND DEFINED ENV{LOTBOOK_WINDOWS_PREFIX})
    set(LOTBOOK_WINDOWS_PREFIX "$ENV{LOTBOOK_WINDOWS_PREFIX}")
endif()
# The test builds that CMake makes to probe the compiler read this file anew.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOTBOOK_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${LOTBOOK_WINDOWS_PREFIX})
# Programs (moc, rcc) run on this machine; libraries, headers and packages
# come from the Windows folders only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
