# 32-bit Linux: the host's exact record layout (4-byte pointers), built with Debian's g++-multilib.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic, as on the Windows build: the x87 unit's extended precision would change results.
# Arguments stored rather than pushed: a double pushed as two halves makes the callee's load of it wait
# for a failed store forwarding, at every call of the integral.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -mno-push-args")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -mno-push-args")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
