# The WebAssembly build's programs that run under node (cmake/node-run.sh) like programs of the host's:
# main's result is the process's exit status, with the output flushed (EXIT_RUNTIME), and the host's files
# are reached through node's own file system (NODERAWFS). A page's program links neither.
#   vx_runs_under_node(<target>...)
function(vx_runs_under_node)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -sEXIT_RUNTIME=1 -sNODERAWFS=1)
  endforeach()
endfunction()
