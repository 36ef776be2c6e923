#pragma once
// The ordered journal of one session with a module. Each call the host makes into the module is a line at
// the left margin, completed with " -> result" when the call returns; the calls that the module makes into
// the host meanwhile follow it, indented by two spaces:
//
//   create null ptr -> instance#1, error null
//     lookup 0 Locale Info
//     LWVParmFuncs 2 create 16 -1
//   unload

#include <cstddef>
#include <string>
#include <vector>

class CallJournal {
public:
  using Entry = std::size_t;

  // A call into the module begins; the entry names its line for returned().
  Entry call(std::string line);
  // The call of entry returned result.
  void returned(Entry entry, const std::string &result);
  // A call that the module made into the host during the call into the module that is open.
  void callback(const std::string &line);
  // Something the host did on its own, such as unloading the module.
  void note(std::string line);

  const std::vector<std::string> &lines() const { return lines_; }
  // The lines, each ended by '\n'.
  std::string text() const;
  void clear() { lines_.clear(); }

private:
  std::vector<std::string> lines_;
};
