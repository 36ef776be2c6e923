# Writes the scene files SCENES (paths separated by '|') into the C++ source OUTPUT as kExplorerSceneFiles, each
# named by its file's stem: the explorer shows the guide's scenes without reading a file.
string(REPLACE "|" ";" SCENES "${SCENES}")
set(entries "")
foreach(path IN LISTS SCENES)
  get_filename_component(stem "${path}" NAME_WE)
  file(READ "${path}" text)
  string(APPEND entries "    {\"${stem}\", R\"vxscene(${text})vxscene\"},\n")
endforeach()
list(LENGTH SCENES count)
file(WRITE "${OUTPUT}"
  "// Made by explorer_scenes.cmake from the guide's scene files.\n"
  "#include \"tools/explorer/explorer.h\"\n"
  "extern const ExplorerScene kExplorerSceneFiles[] = {\n${entries}};\n"
  "extern const int kExplorerSceneFileCount = ${count};\n")
