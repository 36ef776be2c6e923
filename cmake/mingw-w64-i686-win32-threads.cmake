# 32-bit Windows with the win32 thread model (Debian's g++-mingw-w64-i686-win32): the toolchain of the module
# files a host loads, which the win32 preset builds through cmake/guest_module_files.cmake. Its runtime gives
# back at unload what it took at load. It has no std::thread, which the module does not use.
set(VX_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
