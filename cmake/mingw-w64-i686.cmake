# 32-bit Windows: built with Debian's MinGW-w64; tests run under Wine. The programs (tests, tools) use the
# POSIX thread model, the one whose runtime has std::thread. The module files a host loads use the win32
# thread model (mingw-w64-i686-win32-threads.cmake sets VX_MINGW_THREADS before including this file):
# the POSIX model's runtime, linked into a DLL, takes a thread-local-storage index and some memory at
# every load and never gives them back, and a host that loads the plug-in again and again runs out.
if(NOT VX_MINGW_THREADS)
  set(VX_MINGW_THREADS posix)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${VX_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${VX_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Reproducible files: the source folder's path (the build folders lie inside it) becomes "." in whatever the
# compiler writes down, and the linker stamps no time.
get_filename_component(vx_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. REALPATH)
# SSE2 arithmetic; arguments stored rather than pushed (see linux32.cmake). The stack protector on every
# function with an array or an address taken of a local, as Windows compilers build by default; with it
# the driver links the protector's runtime (libssp), statically here.
set(vx_mingw_flags "-msse2 -mfpmath=sse -mno-push-args -fstack-protector-strong -ffile-prefix-map=${vx_source_dir}=.")
set(CMAKE_C_FLAGS_INIT "${vx_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${vx_mingw_flags}")
# The runtime goes into each file: the DLL then needs nothing but the system's own DLLs. A DLL keeps its
# relocations and may load anywhere (ASLR), its data is not executable (DEP), and it declares that it has
# no structured exception handlers, so hosts that accept only registered handlers (SafeSEH) load it: the
# code has none (C++ exceptions unwind by DWARF tables on this target).
set(vx_dll_flags "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vx_dll_flags}")
# The plug-in users install carries no debug information. Its preferred base is the linker's fixed one,
# not one hashed from the output file's path, so that every clone builds the same bytes; ASLR moves it
# anyway.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vx_dll_flags} -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base -s")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
