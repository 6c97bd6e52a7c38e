// SPDX-License-Identifier: MIT
#include "preset/eqf_library.h"

#include <algorithm>
#include <cstring>

#include "system/system.h"

namespace {

// Reads up to `size` bytes, never past the size a regular file had when it was opened; gives the
// count read.
std::size_t read_some(LibraryStream& library, void* bytes, std::size_t size) {
  const std::size_t wanted =
      library.bounded ? static_cast<std::size_t>(std::min<std::uint64_t>(size, library.unread))
                      : size;
  const std::size_t got = wanted == 0 ? 0 : std::fread(bytes, 1, wanted, library.file);
  if (library.bounded) {
    library.unread -= got;
    if (got < wanted && std::ferror(library.file) == 0) library.cut_short = true;
  }
  return got;
}

bool read_exactly(LibraryStream& library, void* bytes, std::size_t size) {
  return read_some(library, bytes, size) == size;
}

}  // namespace

bool open_library(LibraryStream& library, const char* path, LibraryBuffer& buffer) {
  library = LibraryStream{};
  library.file = open_for_reading(path);
  if (library.file == nullptr) return false;
  std::setvbuf(library.file, buffer.data(), _IOFBF, buffer.size());
  // Files of /proc and the like are regular but give their size as 0: theirs is not known.
  library.bounded = regular_file_size(library.file, library.unread) && library.unread > 0;
  return true;
}

void close_library(LibraryStream& library) {
  std::fclose(library.file);
  library.file = nullptr;
}

bool read_library_header(LibraryStream& library) {
  std::array<char, kLibraryHeaderSize> header{};
  const std::size_t got = read_some(library, header.data(), header.size());
  return got >= kLibrarySignature.size() &&
         std::memcmp(header.data(), kLibrarySignature.data(), kLibrarySignature.size()) == 0;
}

bool read_preset_name(LibraryStream& library, NameBuffer& name) {
  if (!read_exactly(library, name.data(), name.size())) return false;
  name[kMaxNameLength] = '\0';
  return true;
}

bool read_preset_levels(LibraryStream& library, PresetLevels& levels) {
  std::array<unsigned char, kLevelFieldSize> field{};
  if (!read_exactly(library, field.data(), field.size())) return false;
  std::transform(field.begin(), field.end(), levels.begin(), level_from_byte);
  return true;
}

PresetRecord read_preset(LibraryStream& library, NameBuffer& name, PresetLevels& levels) {
  if (!read_preset_name(library, name)) return PresetRecord::none;
  return read_preset_levels(library, levels) ? PresetRecord::whole : PresetRecord::levels_cut_short;
}

bool library_read_failed(const LibraryStream& library) {
  return std::ferror(library.file) != 0 || library.cut_short;
}

std::string_view preset_name(const NameBuffer& name) {
  return {name.data(), std::strlen(name.data())};
}
