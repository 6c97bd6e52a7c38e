// SPDX-License-Identifier: MIT
// Starts a Windows program with a command line of UTF-16 units that no Linux shell can pass on:
// in each argument, "\uXXXX" stands for the unit XXXX (hexadecimal), so a lone surrogate can be
// given. Standard handles are inherited; the exit status is the program's.
//
// Usage: wide_run PROGRAM.exe ARGUMENT...

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// The argument with each "\uXXXX" turned into that unit, quoted for the command line.
std::wstring decoded(const wchar_t* argument) {
  std::wstring text = L"\"";
  for (const wchar_t* at = argument; *at != L'\0'; ++at) {
    if (at[0] == L'\\' && at[1] == L'u' && std::wcslen(at) >= 6) {
      text += static_cast<wchar_t>(std::wcstoul(std::wstring(at + 2, 4).c_str(), nullptr, 16));
      at += 5;
    } else {
      text += *at;
    }
  }
  return text + L"\"";
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 2;
  std::wstring command_line;
  for (int k = 1; k < count; ++k) command_line += (k > 1 ? L" " : L"") + decoded(arguments[k]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
