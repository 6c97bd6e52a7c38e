// SPDX-License-Identifier: MIT
#include "preset/eqf_library.h"

#include <algorithm>
#include <cstring>

#include "system/runner.h"

namespace {

// Reads the next bytes of the file into the buffer, behind those not taken yet, never past the
// size a regular file had when it was opened; false when none came (the end, or a failed read).
bool fill(LibraryStream& library) {
  const std::size_t kept = library.end - library.next;
  std::memmove(library.buffer.data(), library.buffer.data() + library.next, kept);
  library.next = 0;
  library.end = kept;
  const std::size_t room = library.buffer.size() - kept;
  const std::size_t wanted =
      library.bounded ? static_cast<std::size_t>(std::min<std::uint64_t>(room, library.unread))
                      : room;
  std::size_t got = 0;
  if (wanted == 0) return false;
  if (!read_file(library.file, library.buffer.data() + kept, wanted, got)) {
    library.failed = true;
    return false;
  }
  library.end = kept + got;
  if (library.bounded) {
    library.unread -= got;
    if (got == 0) library.cut_short = true;  // it ended before its size: another program cut it
  }
  return got > 0;
}

// Takes up to `size` bytes; gives the count taken.
std::size_t read_some(LibraryStream& library, void* bytes, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size && (library.next < library.end || fill(library))) {
    const std::size_t piece = std::min(size - taken, library.end - library.next);
    std::memcpy(static_cast<char*>(bytes) + taken, library.buffer.data() + library.next, piece);
    library.next += piece;
    taken += piece;
  }
  return taken;
}

bool read_exactly(LibraryStream& library, void* bytes, std::size_t size) {
  return read_some(library, bytes, size) == size;
}

// True when at least `size` (at most a buffer's worth) further bytes can be read; they stay to
// be read.
bool bytes_ahead(LibraryStream& library, std::size_t size) {
  while (library.end - library.next < size) {
    if (!fill(library)) return false;
  }
  return true;
}

// The preset just read is the library's only one: no whole name field follows it.
bool is_only_preset(LibraryStream& library) {
  return library.saved && library.names == 1 && !bytes_ahead(library, kNameFieldSize) &&
         !library_read_failed(library);
}

}  // namespace

bool open_library(LibraryStream& library, const char* path) {
  library.bounded = false;
  library.unread = 0;
  library.failed = false;
  library.cut_short = false;
  library.names = 0;
  library.next = 0;
  library.end = 0;
  library.saved = false;
  if (!open_for_reading(library.file, path)) return false;
  library.saved = is_saved_file(library.file, path);
  // Files of /proc and the like are regular but give their size as 0: theirs is not known.
  library.bounded = regular_file_size(library.file, library.unread) && library.unread > 0;
  return true;
}

void close_library(LibraryStream& library) { close_reading(library.file); }

bool read_library_header(LibraryStream& library) {
  std::array<char, kLibraryHeaderSize> header{};
  const std::size_t got = read_some(library, header.data(), header.size());
  return got >= kLibrarySignature.size() &&
         std::memcmp(header.data(), kLibrarySignature.data(), kLibrarySignature.size()) == 0;
}

bool read_preset_name(LibraryStream& library, NameBuffer& name) {
  if (!read_exactly(library, name.data(), name.size())) return false;
  name[kMaxNameLength] = '\0';
  ++library.names;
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
  return library.failed || library.cut_short;
}

std::string_view preset_name(const NameBuffer& name) {
  return {name.data(), std::strlen(name.data())};
}

void name_lone_preset(LibraryStream& library, NameBuffer& name, const char* path) {
  if (preset_name(name) != kLonePresetName || !is_only_preset(library)) return;
  std::array<char, kMaxNameLength> file_name{};
  const std::string_view stem = without_extension(file_name_of(path));
  std::size_t size = 0;
  if (!chosen_preset_charset(stem, file_name.data(), file_name.size(), size)) {
    size = to_preset_charset(stem, file_name.data(), file_name.size());
  }
  if (size == 0) return;  // nothing left of the file's name, or one Winamp2 could not have written
  std::copy_n(file_name.begin(), size, name.begin());
  name[size] = '\0';
}

std::string_view without_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? file_name : std::string_view(file_name.data(), dot);
}
