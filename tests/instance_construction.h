#pragma once
// What a new fog instance asks of the host while it is built, as the stand-in host journals it: its
// envelope group, then each of its four parameters created with its codes, given its default and named.
// Written once for every test that builds an instance, directly or through the module file.

#include <string>
#include <vector>

// The journal lines of one construction. The host numbers parameters and groups as it makes them: the
// instance's first parameter is #firstParameter and its group group#group. Without group functions
// (group 0) there is no group and no group text; without the group text function (groupText false) the
// parameters are named into the group with the empty text.
inline std::vector<std::string> instanceConstruction(int firstParameter = 1, int group = 1, bool groupText = true) {
  struct Parameter {
    const char *name;
    const char *dataType;
    const char *defaultValue;
  };
  const Parameter parameters[] = {
      {"Falloff", "16", "2"}, {"Exponent", "16", "2"}, {"Color", "81", "1 1 1"}, {"Ground Level", "16", "0"}};
  const std::string groupName = group ? "group#" + std::to_string(group) : "null";
  const std::string text = group && groupText ? "/VX_Mistbank" : "";
  std::vector<std::string> lines;
  if (group) lines.push_back("Animation Envelopes createGroup null \"VX_Mistbank\"");
  int handle = firstParameter;
  for (const Parameter &parameter : parameters) {
    const std::string number = "#" + std::to_string(handle++);
    lines.push_back(std::string("LWVParmFuncs 2 create ") + parameter.dataType + " -1");
    lines.push_back("LWVParmFuncs 2 setValue " + number + " " + parameter.defaultValue);
    if (group && groupText) lines.push_back("Channel Info 2 groupText " + groupName);
    lines.push_back("LWVParmFuncs 2 setup " + number + " \"" + parameter.name + "\" " + groupName +
                    " null null \"" + text + "\" null");
  }
  return lines;
}

// The lines as one journal text, each indented as the calls a callback makes.
inline std::string indentedText(const std::vector<std::string> &lines, const std::string &indent = "  ") {
  std::string text;
  for (const std::string &line : lines) text += indent + line + '\n';
  return text;
}
