#pragma once
// Paths are UTF-8 text everywhere in the host and the tools. Windows' own file functions take UTF-16
// ("wide") paths; their narrow forms would read a path in the ANSI code page, which holds no Cyrillic
// in a Western setup and no Latin accents in a Japanese one. So on Windows every path goes through here
// to the wide functions, and the command line arrives as UTF-8 through utf8Arguments.

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

// path as UTF-16; text that is not UTF-8 becomes an empty path, which no file has.
inline std::wstring widePath(const std::string &path) {
  if (path.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), &wide[0], length);
  return wide;
}

inline std::string utf8Text(const wchar_t *text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
  narrow.pop_back(); // the terminating zero
  return narrow;
}
#endif

// The program's arguments as UTF-8: on Windows from the wide command line, elsewhere as given. The
// strings live as long as the program: argv points into them.
inline void utf8Arguments(int &argc, char **&argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  static std::vector<std::string> texts;
  static std::vector<char *> pointers;
  for (int i = 0; i < count; ++i) texts.push_back(utf8Text(wide[i]));
  LocalFree(wide);
  for (std::string &text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
#else
  static_cast<void>(argc);
  static_cast<void>(argv);
#endif
}
