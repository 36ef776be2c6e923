# The module files a host process loads, built by a toolchain of their own (VX_MODULE_TOOLCHAIN) while the
# rest of the build keeps the one it was configured with: on win32 the plug-in and the test-only module
# file use MinGW's win32 thread model, the tests and tools the POSIX one that has std::thread. This source
# tree is configured a second time, with VX_MODULE_ONLY, in the build folder's module_files/; the plug-in
# still lands at the build folder's top. The targets vx_mistbank and failing_allocation_module build them
# here; VX_MODULE_FILE and VX_FAILING_ALLOCATION_MODULE_FILE are their paths.
include(ExternalProject)
set(VX_MODULE_FILE ${CMAKE_BINARY_DIR}/vx_mistbank.p)
set(VX_FAILING_ALLOCATION_MODULE_FILE ${CMAKE_BINARY_DIR}/module_files/tests/allocation/failing_allocation_module.p)
ExternalProject_Add(vx_module_files
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/module_files
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${VX_MODULE_TOOLCHAIN} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DVX_MODULE_ONLY=ON -DVX_MODULE_OUTPUT_DIRECTORY=${CMAKE_BINARY_DIR}
  # One job: the step takes one of the outer build's jobs, so the machine sees no more than it was told.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 1
  # The inner build knows what changed; it runs every time and does nothing when nothing did.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VX_MODULE_FILE} ${VX_FAILING_ALLOCATION_MODULE_FILE}
  INSTALL_COMMAND "")
add_custom_target(vx_mistbank DEPENDS vx_module_files)
add_custom_target(failing_allocation_module DEPENDS vx_module_files)
