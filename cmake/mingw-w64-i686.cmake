# 32-bit Windows: the real vx_mistbank.p, built with Debian's MinGW-w64 (posix thread model); tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Reproducible files: the source folder's path (the build folders lie inside it) becomes "." in whatever the
# compiler writes down, and the linker stamps no time.
get_filename_component(vx_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. REALPATH)
# SSE2 arithmetic; arguments stored rather than pushed (see linux32.cmake).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mno-push-args -ffile-prefix-map=${vx_source_dir}=.")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mno-push-args -ffile-prefix-map=${vx_source_dir}=.")
# The runtime goes into each file: the DLL then needs nothing but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat")
# The plug-in users install carries no debug information.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp -s")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
