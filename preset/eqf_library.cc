#include "preset/eqf_library.h"

#include <algorithm>
#include <cstring>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// A directory opens for reading on POSIX systems and then fails on the first read; it is not a
// library in any sense, so it is refused at the door like a missing file. Windows refuses to
// open a directory as a file in the first place.
bool is_directory([[maybe_unused]] std::FILE* stream) {
#if defined(_WIN32)
  return false;
#else
  struct stat status {};
  return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

bool read_exactly(std::FILE* library, void* bytes, std::size_t size) {
  return std::fread(bytes, 1, size, library) == size;
}

}  // namespace

std::FILE* open_library(const char* path, LibraryBuffer& buffer) {
  std::FILE* library = std::fopen(path, "rb");
  if (library != nullptr && is_directory(library)) {
    std::fclose(library);
    return nullptr;
  }
  if (library != nullptr) std::setvbuf(library, buffer.data(), _IOFBF, buffer.size());
  return library;
}

bool read_library_header(std::FILE* library) {
  std::array<char, kLibraryHeaderSize> header{};
  const std::size_t got = std::fread(header.data(), 1, header.size(), library);
  return got >= kLibrarySignature.size() &&
         std::memcmp(header.data(), kLibrarySignature.data(), kLibrarySignature.size()) == 0;
}

bool read_preset_name(std::FILE* library, NameBuffer& name) {
  if (!read_exactly(library, name.data(), name.size())) return false;
  name[kMaxNameLength] = '\0';
  return true;
}

bool read_preset_levels(std::FILE* library, PresetLevels& levels) {
  std::array<unsigned char, kLevelFieldSize> field{};
  if (!read_exactly(library, field.data(), field.size())) return false;
  std::transform(field.begin(), field.end(), levels.begin(), level_from_byte);
  return true;
}

std::string_view preset_name(const NameBuffer& name) {
  return {name.data(), std::strlen(name.data())};
}
