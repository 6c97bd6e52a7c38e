// SPDX-License-Identifier: MIT
// Prints the version information and the application manifest that a Windows program carries,
// read the way Windows reads them: one "Key=value" line for each version string, then the
// manifest's bytes after a "manifest:" line. Exit status 1 when either is missing.
//
// Usage: resource_dump PROGRAM.exe

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

const wchar_t* const kKeys[] = {L"ProductName",     L"ProductVersion", L"FileVersion",
                                L"FileDescription", L"LegalCopyright", L"OriginalFilename"};

bool print_version_strings(const wchar_t* program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  if (size == 0) return false;
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(program, 0, size, info.data())) return false;
  for (const wchar_t* key : kKeys) {
    wchar_t query[128];
    std::swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", key);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&value), &length)) {
      std::printf("%ls=%ls\n", key, value);
    }
  }
  return true;
}

bool print_manifest(const wchar_t* program) {
  const HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  const HRSRC resource =
      module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  if (loaded == nullptr) return false;
  std::printf("manifest:\n");
  std::fwrite(LockResource(loaded), 1, SizeofResource(module, resource), stdout);
  return true;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 2) return 2;
  const bool version = print_version_strings(arguments[1]);
  const bool manifest = print_manifest(arguments[1]);
  return version && manifest ? 0 : 1;
}
