#include "host/call_journal.h"

#include <utility>

CallJournal::Entry CallJournal::call(std::string line) {
  lines_.push_back(std::move(line));
  return lines_.size() - 1;
}

void CallJournal::returned(Entry entry, const std::string &result) {
  if (entry < lines_.size()) lines_[entry] += " -> " + result;
}

void CallJournal::callback(const std::string &line) { lines_.push_back("  " + line); }

void CallJournal::note(std::string line) { lines_.push_back(std::move(line)); }

std::string CallJournal::text() const {
  std::string text;
  for (const std::string &line : lines_) text += line + '\n';
  return text;
}
