#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "launcher/process_setup.h"

namespace {

std::string Utf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(std::size_t(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // Messages name paths in UTF-8; the console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};  // the code page's version is all there is
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

// Windows has no such signals: a write to a closed pipe or a full disk fails.
void TreatWriteSignalsAsErrors() {}

// The output files are opened by name through their own handles, never as a
// descriptor number a missing standard stream would have had.
void GuardStandardDescriptors() {}

// A console, not merely a character device such as NUL, which _isatty counts.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
