# The WebAssembly build's programs that read and write the host's files under node (cmake/node-run.sh):
# the tests and mistbank-render reach them through node's own file system (NODERAWFS).
#   vx_runs_under_node(<target>...)
function(vx_runs_under_node)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -sNODERAWFS=1)
  endforeach()
endfunction()
