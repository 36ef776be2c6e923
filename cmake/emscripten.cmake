# WebAssembly, built with Debian's emscripten; the programs run under node (cmake/node-run.sh). No
# pthreads: the explorer page opens from file://, where a page has no SharedArrayBuffer, and it links the
# same libraries as the tests, so everything here renders on the calling thread.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/node-run.sh)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emscripten's own JavaScript tools look for their modules (acorn) where Debian's node would: a node from
# elsewhere on PATH needs to be told.
set(vx_emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${vx_emscripten_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${vx_emscripten_env})
set(CMAKE_C_LINKER_LAUNCHER ${vx_emscripten_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${vx_emscripten_env})

# The integral's SSE2 intrinsics through emscripten's SSE headers (-msse2), as 128-bit wasm SIMD. Wasm
# exceptions: emscripten's default turns a throw into an abort, and its JavaScript-based exceptions slow
# every call that may throw. No debug information: it would multiply the link time and the files' size.
set(vx_wasm_flags "-msimd128 -msse2 -fwasm-exceptions")
set(CMAKE_C_FLAGS_INIT "${vx_wasm_flags}")
set(CMAKE_CXX_FLAGS_INIT "${vx_wasm_flags}")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "")
# Memory grows as a picture needs it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1")
