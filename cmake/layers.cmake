# The include path of a library's users holds what the library offers and nothing else. Every library
# offers its folders (or single headers) through a tree of links of its own in the build folder, named as
# in the sources ("module/binding/plugin.h"), never through the source tree's top. So a source that
# includes a header of a library it does not link, an upward include, fails to compile.
#
#   vx_public_headers(<target> <folder or header, relative to the source tree's top>...)
function(vx_public_headers target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "vx_public_headers(${target}): ${path} is not in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# No library hands its users the source tree's top: that would open every layer to all of them. Run once,
# after every folder has added its targets.
function(vx_check_public_headers)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "LIBRARY$")
        continue()
      endif()
      get_target_property(offered ${target} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS offered)
        if(dir STREQUAL PROJECT_SOURCE_DIR OR dir STREQUAL "${PROJECT_SOURCE_DIR}/")
          message(FATAL_ERROR "${target} offers the whole source tree to its users; "
                              "offer its own headers with vx_public_headers")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()

# Part of every build: no source of the module, the stand-in host, the tools or the benchmarks reaches a
# header through "..", which the include folders could not stop.
function(vx_check_relative_includes)
  set(sources "")
  foreach(folder IN ITEMS records module framework effect host tools bench)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(list ${PROJECT_BINARY_DIR}/relative_includes.sources)
  set(stamp ${PROJECT_BINARY_DIR}/relative_includes.stamp)
  file(WRITE ${list} "${sources}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${list} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/relative_includes.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/relative_includes.cmake
    COMMENT "Checking that no include climbs out of its folder"
    VERBATIM)
  add_custom_target(vx_relative_includes ALL DEPENDS ${stamp})
endfunction()
