// SPDX-License-Identifier: MIT
#ifndef TRELVOX_PRESET_EQF_LIBRARY_H_
#define TRELVOX_PRESET_EQF_LIBRARY_H_

// The EQF library: a Winamp2 equalizer library (.eqf or .q1 files; one reader serves both).
//
//   offset        size  field
//   0             27    signature "Winamp EQ library file v1.1", no terminator
//   27            4     rest of the library header; never examined
//   31 + 268 k    257   name field of preset record k: the name is the bytes before the first
//                       zero byte, at most 256 (the last byte of the field is forced to zero)
//   288 + 268 k   11    level field of record k: levels of 60, 170, 310, 600 Hz, 1, 3, 6, 12,
//                       14 and 16 kHz, then the preamp; each a signed byte, 0..63 when well formed
//
// There is no record count, checksum or end marker: records run to the end of the file. A tail of
// 1 to 256 bytes after the last record is ignored; a tail of 257 to 267 bytes is a name field
// whose level field is cut short. Names carry no character set and pass through unchanged.
//
// The library is read once, front to back, in pieces of 31, 257 and 11 bytes. A false result
// means the bytes ran out; library_read_failed tells a failed read from the end of the file.
//
// When Winamp2 saves a single preset to a file of its own, it writes the name "Entry1" into the
// record, whatever the user called the preset: the user's name for it is the file's name (Rock.eqf
// holds the preset Rock). A folder of such files would otherwise become sections that all bear
// one name, of which a reader of the EQ file finds only the first. So the only preset of a
// library, when it is named "Entry1", takes the name of the library's file (name_lone_preset).
//
// A library that is a regular file is read only up to the size it had when it was opened. Bytes
// appended meanwhile are never read, so a run can never feed on its own output, whatever name or
// mount the output reaches the library through. A library that ends before that size was cut
// short by another program while it was read: that counts as a failed read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preset/preset.h"
#include "system/system.h"

inline constexpr std::string_view kLibrarySignature = "Winamp EQ library file v1.1";
inline constexpr std::size_t kLibraryHeaderSize = 31;
inline constexpr std::size_t kNameFieldSize = kMaxNameLength + 1;  // room for the zero byte
inline constexpr std::size_t kLevelFieldSize = kLevelCount;
inline constexpr std::size_t kPresetRecordSize = kNameFieldSize + kLevelFieldSize;

static_assert(kLibrarySignature.size() == 27);
static_assert(kNameFieldSize == 257 && kPresetRecordSize == 268);

/// One name field as read from the library; always holds a zero byte at its end.
using NameBuffer = std::array<char, kNameFieldSize>;

/// Read buffer of an open library: large reads keep the system calls few.
inline constexpr std::size_t kLibraryBufferSize = std::size_t{64} * 1024;

/// An open library and its buffer of bytes read ahead.
struct LibraryStream {
  ReadingFile file;
  bool saved = false;        // a file saved under its name (is_saved_file)
  bool bounded = false;      // a regular file: reading stops at its size when it was opened
  std::uint64_t unread = 0;  // bytes of that size not read from the file yet
  bool failed = false;       // the system reported a read error
  bool cut_short = false;    // the file ended before that size
  std::uint64_t names = 0;   // name fields read so far
  std::size_t next = 0;      // the buffered bytes not taken yet: buffer[next, end)
  std::size_t end = 0;
  std::array<char, kLibraryBufferSize> buffer{};
};

/// Opens a library for binary reading; false when it is missing, unreadable, a directory or (on
/// Windows) a device.
bool open_library(LibraryStream& library, const char* path);

/// Closes the library.
void close_library(LibraryStream& library);

/// Reads the 31-byte library header; true when at least 27 bytes came and they are the signature.
bool read_library_header(LibraryStream& library);

/// Reads one name field and zeroes its last byte; false when fewer than 257 bytes remain.
bool read_preset_name(LibraryStream& library, NameBuffer& name);

/// Reads one level field in file order; false when fewer than 11 bytes remain.
bool read_preset_levels(LibraryStream& library, PresetLevels& levels);

/// What reading the next preset record found.
enum class PresetRecord {
  whole,             // its name field and its level field
  levels_cut_short,  // its name field only: fewer than 11 bytes, or a failed read, came after it
  none,              // no name field: the end of the library, or a failed read
};

/// Reads the next preset record: read_preset_name, then read_preset_levels. The run and the
/// browser edition's charts walk a library by this one step, so they see the same presets.
PresetRecord read_preset(LibraryStream& library, NameBuffer& name, PresetLevels& levels);

/// True when a read failed: the system reported an error, or the file ended before its size.
bool library_read_failed(const LibraryStream& library);

/// The preset name in a name buffer: its bytes up to the first zero byte (0 to 256 of them).
std::string_view preset_name(const NameBuffer& name);

/// The name Winamp2 writes into the record of every preset it saves to a file of its own.
inline constexpr std::string_view kLonePresetName = "Entry1";

/// Renames the preset just read (by read_preset) after the library's file at `path` when it is
/// the first and only preset of the library (no whole name field follows it), is named
/// kLonePresetName, and `path` names a saved file (is_saved_file: not a pipe, a device, or a
/// path through a descriptor). The new name is the file's name without its folders and its
/// last extension, in the character set of preset names, cut at 256 bytes on a character
/// boundary; the name stays as it is where that leaves nothing, or where a character has no
/// exact form in that set.
void name_lone_preset(LibraryStream& library, NameBuffer& name, const char* path);

/// A file's name without its last extension: "My.Jazz.EQF" gives "My.Jazz", ".eqf" gives "".
std::string_view without_extension(std::string_view file_name);

/// The signed level a level byte stands for: bytes 128..255 are the levels -128..-1.
constexpr std::int8_t level_from_byte(unsigned char byte) { return static_cast<std::int8_t>(byte); }

#endif  // TRELVOX_PRESET_EQF_LIBRARY_H_
