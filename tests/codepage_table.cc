// SPDX-License-Identifier: MIT
// Writes how Windows writes every character of the Basic Multilingual Plane in a code page, as
// trelvox.exe writes a lone preset's name (WideCharToMultiByte with no best fit): one line per
// character the code page holds exactly, its code point and its bytes, in hexadecimal. The page
// tests compare the browser edition's encoders with it.
//
// Usage: codepage_table CODE_PAGE OUTPUT_FILE

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kFirst = 0x80;  // below, every code page of Windows is ASCII
constexpr unsigned kLast = 0xFFFF;
constexpr unsigned kFirstSurrogate = 0xD800;
constexpr unsigned kLastSurrogate = 0xDFFF;
constexpr int kMostBytes = 4;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const auto code_page = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  for (unsigned point = kFirst; point <= kLast; ++point) {
    if (point >= kFirstSurrogate && point <= kLastSurrogate) continue;
    const auto unit = static_cast<wchar_t>(point);
    char bytes[kMostBytes];
    BOOL lacking = FALSE;
    const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes,
                                         kMostBytes, nullptr, &lacking);
    if (size <= 0 || lacking) continue;
    std::fprintf(out, "%04X", point);
    for (int k = 0; k < size; ++k) std::fprintf(out, " %02X", static_cast<unsigned char>(bytes[k]));
    std::fprintf(out, "\n");
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
