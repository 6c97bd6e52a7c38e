// SPDX-License-Identifier: MIT
#ifndef TRELVOX_PRESET_TARGET_EQ_FILE_H_
#define TRELVOX_PRESET_TARGET_EQ_FILE_H_

// The target EQ file: the Quelmar player's preset file. Plain text, every line ended by CR LF on
// every platform, one section per preset:
//
//   line              written                       format
//   section header    always                        "[" name "]\r\n"
//   band lines        for each non-zero band gain,  "Band%u=%hd\r\n"   (band 1..16)
//                     by ascending band number
//   preamp line       always, also for gain 0       "PreAmp=%hd\r\n"
//   default, empty    always                        "Default=1\r\n\r\n"
//
// Gains are signed decimals with no plus sign, padding or leading zeros; band numbers keep their
// place when a band is left out (Band1, Band2, Band4). The name bytes pass unchanged except CR
// and LF, which become blanks: a line break inside a name would end its header line early and
// put the rest of the name among the keys of the section.
//
// The converter only appends: the file is created when absent, never truncated or rewritten, and
// nothing is written but whole sections, and one line end before the first of them where the
// file's last line has none ("PreAmp=31" then "[Rock]" would be one line to every reader, and
// that preset lost). Sections collect in the stream's buffer and reach the
// file in single appending writes of whole sections (append_whole), so a run that stops or fails,
// or another program appending at the same time, never leaves or finds half a section in a
// regular file; where even the undo of a failed write is impossible, the stream says so. The file
// is flushed to stable storage before it is closed.
//
// The converter never reads the file back; the browser edition shows which of a library's
// presets an EQ file already holds. Readers of such files (the Windows profile functions among
// them) find a section at every line that begins with "[", named by the bytes up to the last
// "]" on that line, which inverts how the section header is written. Lines end in CR LF or LF,
// the last may have no line end, and a UTF-8 byte order mark may come before the first line.
// scan_sections reads the names a piece of the file at a time, in fixed storage.
//
// A target is refused when it is the library itself (appending a file to itself while reading it
// would feed the run its own sections) or another library (text appended to it would spoil it):
// a regular file that begins with the library signature. A regular file whose start cannot be
// read is refused too, unless it may only be written, which leaves nothing to check.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preset/eqf_library.h"
#include "preset/preset.h"
#include "system/system.h"

inline constexpr std::string_view kSectionOpen = "[";
inline constexpr std::string_view kSectionClose = "]\r\n";
inline constexpr std::string_view kBandKey = "Band";
inline constexpr std::string_view kPreampKey = "PreAmp";
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kSectionEnd = "Default=1\r\n\r\n";

/// Longest band or preamp line: "Band16=-30\r\n" or "PreAmp=-30\r\n".
inline constexpr std::size_t kMaxGainLineSize = 12;
/// Longest section: a 256-byte name, sixteen band lines, the preamp line and the section end.
inline constexpr std::size_t kMaxSectionSize =
    kSectionOpen.size() + kMaxNameLength + kSectionClose.size() +
    (kTargetBandCount + 1) * kMaxGainLineSize + kSectionEnd.size();
/// Shortest section: an empty name, no band line and "PreAmp=0".
inline constexpr std::size_t kMinSectionSize = kSectionOpen.size() + kSectionClose.size() +
                                               kPreampKey.size() + std::string_view("=0").size() +
                                               kLineEnd.size() + kSectionEnd.size();
inline constexpr std::size_t kTargetBufferSize = std::size_t{64} * 1024;
/// Most sections the buffer can hold at once.
inline constexpr std::size_t kMostBufferedSections = kTargetBufferSize / kMinSectionSize + 1;
static_assert(kMinSectionSize == 27);

/// What opening the target found; only `opened` leaves it open.
enum class TargetOpening {
  opened,
  cannot_open,     // missing folder, no permission, a directory, no descriptor left
  is_the_library,  // the file the library is read from, under whatever name
  is_a_library,    // a file that begins with the library signature
  unreadable,      // a readable regular file whose start could not be read
};

/// How the sections given to a target fared.
enum class TargetEnd {
  written,    // every section reached the file and stable storage
  failed,     // a write, the flush or the close failed; the file holds whole sections only
  cut_short,  // a write failed and part of a section remains at the end of the file
};

/// An open target EQ file with its buffer of whole sections not yet written, and where each of
/// them begins in the buffer, to note its place in the file once it is there (note_section).
struct TargetStream {
  AppendingFile file;
  TargetEnd end = TargetEnd::written;  // after a failed write, later sections are dropped
  std::size_t used = 0;
  std::size_t sections = 0;
  std::array<std::uint32_t, kMostBufferedSections> section_starts{};
  std::array<char, kTargetBufferSize> buffer{};
};

/// Longest section name scan_sections gives: a longer one can be no preset's name, which has 256
/// bytes at most, whatever blanks surround it.
inline constexpr std::size_t kLongestSectionName = 4096;
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Where reading the section names of an EQ file stands, between two pieces of it.
struct SectionScan {
  bool first_line = true;      // the line under way is the first of the file
  std::size_t mark_bytes = 0;  // bytes of a byte order mark that began the first line
  std::size_t line_bytes = 0;  // bytes of the line under way so far
  bool started = false;        // the line's first byte, past any mark, has come
  bool opens_section = false;  // and it was "["
  std::size_t name_bytes = 0;  // bytes after the "[" so far
  std::size_t name_end = 0;    // of those, the bytes before the last "]" so far
  bool closed = false;         // a "]" came after the "["
  std::array<char, kLongestSectionName> name{};
};

/// Reads `piece`, the next bytes of an EQ file; calls `found(name)` with the name of every
/// section whose line the piece ends, in file order.
template <typename Found>
void scan_sections(SectionScan& scan, std::string_view piece, Found found);

/// Ends the file: a last line without a line end names a section too.
template <typename Found>
void finish_sections(SectionScan& scan, Found found);

/// Opens `path` for appending in binary mode, creating it when absent, and checks that it is
/// neither `library` nor another library; closes it again unless the result is `opened`.
TargetOpening open_target(TargetStream& target, const char* path, const LibraryStream& library);

/// Starts a section with its header line. Writes out the buffered sections first when a whole
/// further section might not fit; false when that write failed. Each section is noted
/// (note_section) once it is whole in the file.
bool write_section_header(TargetStream& target, std::string_view name);

/// Ends the section: band lines of the non-zero band gains, preamp, default and empty line.
void write_preset_body(TargetStream& target, const TargetGains& gains);

/// Writes out the buffered sections, flushes the file to stable storage and closes it; tells how
/// all the sections given to the target fared.
TargetEnd close_target(TargetStream& target);

// ---- reading the section names, here for any `found` ----

// These take every line of the file, and are inline so that the scan's loop is one: a call for
// each line and byte cost a browser more than the reading.

/// What end_scan_line gives for a line that names no section.
inline constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

/// Takes one byte of a line, not its line end.
inline void scan_line_byte(SectionScan& scan, char byte) {
  ++scan.line_bytes;
  if (!scan.started) {
    // A UTF-8 byte order mark before the first line is no part of it; part of one is.
    if (scan.first_line && scan.mark_bytes < kByteOrderMark.size()) {
      if (byte == kByteOrderMark[scan.mark_bytes]) {
        ++scan.mark_bytes;
        return;
      }
      if (scan.mark_bytes > 0) {
        scan.started = true;
        return;
      }
    }
    scan.started = true;
    scan.opens_section = byte == '[';
    return;
  }
  if (!scan.opens_section) return;
  if (byte == ']') {
    scan.closed = true;
    scan.name_end = scan.name_bytes;
  }
  if (scan.name_bytes < scan.name.size()) scan.name[scan.name_bytes] = byte;
  ++scan.name_bytes;
}

/// Ends the line under way; gives the size of the section name it held, which scan.name then
/// begins with, or kNoSection.
inline std::size_t end_scan_line(SectionScan& scan) {
  const bool section = scan.opens_section && scan.closed && scan.name_end <= scan.name.size();
  const std::size_t size = section ? scan.name_end : kNoSection;
  scan.first_line = false;
  scan.line_bytes = 0;
  scan.started = false;
  scan.opens_section = false;
  scan.name_bytes = 0;
  scan.name_end = 0;
  scan.closed = false;
  return size;
}

template <typename Found>
void scan_sections(SectionScan& scan, std::string_view piece, Found found) {
  for (std::size_t at = 0; at < piece.size();) {
    if (scan.started && !scan.opens_section) {
      // The rest of a line that opens no section (most of the file's lines) matters for its
      // end alone.
      const std::size_t from = at;
      while (at < piece.size() && piece[at] != '\n') ++at;
      scan.line_bytes += at - from;
      if (at == piece.size()) return;
    }
    const char byte = piece[at++];
    if (byte != '\n') {
      scan_line_byte(scan, byte);
    } else if (const std::size_t size = end_scan_line(scan); size != kNoSection) {
      found(std::string_view(scan.name.data(), size));
    }
  }
}

template <typename Found>
void finish_sections(SectionScan& scan, Found found) {
  if (scan.line_bytes == 0) return;
  if (const std::size_t size = end_scan_line(scan); size != kNoSection) {
    found(std::string_view(scan.name.data(), size));
  }
}

#endif  // TRELVOX_PRESET_TARGET_EQ_FILE_H_
