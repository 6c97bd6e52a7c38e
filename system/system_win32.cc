// SPDX-License-Identifier: MIT
// The system layer on Windows.

#include <windows.h>
// windows.h first: these need its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "system/system.h"

// The x87 unit of 32-bit x86 without SSE2 rounds doubles to 64-bit significands unless told not to.
#if defined(__i386__) && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 2
#define TRELVOX_X87_ARITHMETIC 1
#include <float.h>
#endif

namespace {

// Longest path Windows takes, in UTF-16 units with the terminator.
constexpr int kMaxPathUnits = 32'768;
wchar_t wide_path[kMaxPathUnits];

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxTransfer = DWORD{1} << 30;  // the most one ReadFile or WriteFile moves

// The UTF-16 form of a UTF-8 path, in a buffer that the next call reuses; null when the path is
// not valid UTF-8 (such as an argument that held a lone surrogate) or too long.
const wchar_t* widen(const char* path) {
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path, kMaxPathUnits);
  return units > 0 ? wide_path : nullptr;
}

constexpr unsigned long kFirstHighSurrogate = 0xD800;
constexpr unsigned long kFirstLowSurrogate = 0xDC00;
constexpr unsigned long kLastLowSurrogate = 0xDFFF;
constexpr unsigned long kFirstSupplementary = 0x10000;
constexpr int kSurrogateBits = 10;

bool is_high_surrogate(unsigned long unit) {
  return unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate;
}
bool is_low_surrogate(unsigned long unit) {
  return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}

bool same_identity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

// ---- process and command line ----

namespace {

// A UTF-16 unit of the command line needs at most three UTF-8 bytes. Every argument but the last
// is followed by a blank, so there are at most half as many arguments as units of the command
// line, and each needs a terminator.
constexpr int kMaxCommandLineUnits = 32'768;
constexpr int kMaxUtf8Bytes = 3;
constexpr int kMaxArguments = kMaxCommandLineUnits / 2 + 1;
constexpr int kArgumentBytes = kMaxCommandLineUnits * kMaxUtf8Bytes + kMaxArguments;
constexpr int kMaxCharacterBytes = 4;  // one character in any code page, a pair of units included

char argument_bytes[kArgumentBytes];
char* arguments[kMaxArguments + 1];

// The code point at `text[k]`, advancing `k` past a surrogate pair; a lone surrogate stands for
// itself.
unsigned long code_point_at(const wchar_t* text, std::size_t& k) {
  const unsigned long unit = text[k];
  if (!is_high_surrogate(unit) || !is_low_surrogate(text[k + 1])) return unit;
  const unsigned long low = text[++k];
  return kFirstSupplementary + ((unit - kFirstHighSurrogate) << kSurrogateBits) +
         (low - kFirstLowSurrogate);
}

// Writes one code point in UTF-8 at `out`, which has room for 4 bytes; gives the position after.
// A lone surrogate gets the three bytes UTF-8 would give it (the generalized form, WTF-8): its
// value is kept exactly, and no UTF-8 decoder, so no open, accepts it.
char* put_utf8(char* out, unsigned long point) {
  constexpr unsigned long kLimits[] = {0x80, 0x800, 0x10000};
  constexpr unsigned char kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
  constexpr int kBitsPerTrail = 6;
  constexpr unsigned long kTrailMask = 0x3F;
  constexpr unsigned char kTrail = 0x80;
  int trails = 0;
  while (trails < 3 && point >= kLimits[trails]) ++trails;
  *out++ = static_cast<char>(kLeads[trails] | (point >> (kBitsPerTrail * trails)));
  for (int k = trails - 1; k >= 0; --k) {
    *out++ = static_cast<char>(kTrail | ((point >> (kBitsPerTrail * k)) & kTrailMask));
  }
  return out;
}

// Writes one argument and its terminator at `out`, at most `room` bytes; null when it does not
// fit. Every UTF-16 unit needs at most three bytes, and a pair of them four.
char* put_argument(char* out, std::size_t room, const wchar_t* argument) {
  if (wcslen(argument) * std::size_t{kMaxUtf8Bytes} + 1 > room) return nullptr;
  for (std::size_t k = 0; argument[k] != L'\0'; ++k)
    out = put_utf8(out, code_point_at(argument, k));
  *out++ = '\0';
  return out;
}

// A standard handle that is not there, or one that leads nowhere: Wine gives a process started
// with a descriptor closed a handle that every write refuses as invalid. A write of no bytes
// tells it, and changes nothing anywhere else.
bool is_missing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  DWORD written = 0;
  return WriteFile(handle, "", 0, &written, nullptr) == 0 && GetLastError() == ERROR_INVALID_HANDLE;
}

// A standard output or error that is not there (a process started without it, or with it
// closed) takes the null device's part, as on POSIX systems: the run goes on and says nothing
// there, instead of failing on its first write. The C library's stream follows the handle.
bool give_missing_stream_the_null_device(DWORD which, std::FILE* file) {
  if (!is_missing(GetStdHandle(which))) return true;
  const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  return null != INVALID_HANDLE_VALUE && SetStdHandle(which, null) &&
         std::freopen("NUL", "w", file) != nullptr;
}

// The ANSI code page of the user's locale, in which programs of Winamp2's time wrote text; 0 for
// a locale that has none. The process itself runs in UTF-8 (its manifest), so GetACP would not
// tell it.
UINT locale_ansi_code_page() {
  DWORD code_page = 0;
  const int got =
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(wchar_t));
  return got > 0 ? code_page : 0;
}

}  // namespace

// Windows keeps the standard handles of a run started without them apart from the handles it
// gives to files, and it has neither broken-pipe nor file-size signals.
bool prepare_process() {
  use_double_precision();
  return give_missing_stream_the_null_device(STD_OUTPUT_HANDLE, stdout) &&
         give_missing_stream_the_null_device(STD_ERROR_HANDLE, stderr);
}

void use_double_precision() {
#if defined(TRELVOX_X87_ARITHMETIC)
  _controlfp(_PC_53, _MCW_PC);
#endif
}

char** command_line_paths(int& argc, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return nullptr;
  if (count > kMaxArguments) {  // more than a command line can hold; never seen
    LocalFree(wide);
    return nullptr;
  }
  char* out = argument_bytes;
  for (int k = 0; k < count && out != nullptr; ++k) {
    arguments[k] = out;
    out =
        put_argument(out, static_cast<std::size_t>(argument_bytes + kArgumentBytes - out), wide[k]);
  }
  LocalFree(wide);
  if (out == nullptr) return nullptr;
  argc = count;
  arguments[count] = nullptr;
  return arguments;
}

std::string_view file_name_of(const char* path) {
  const std::string_view whole(path);
  const std::size_t separator = whole.find_last_of("\\/:");
  return separator == std::string_view::npos ? whole : std::string_view(path + separator + 1);
}

// One character at a time, so that a cut never splits the bytes of a double-byte code page, and
// with no "best fit": a character the code page lacks must not become a look-alike or a "?".
std::size_t to_preset_charset(std::string_view text, char* out, std::size_t room) {
  const UINT code_page = locale_ansi_code_page();
  const int units =
      text.empty() || code_page == 0
          ? 0
          : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), wide_path, kMaxPathUnits);
  std::size_t size = 0;
  for (int k = 0; k < units;) {
    const int length =
        is_high_surrogate(wide_path[k]) && k + 1 < units && is_low_surrogate(wide_path[k + 1]) ? 2
                                                                                               : 1;
    char character[kMaxCharacterBytes];
    BOOL lacking = FALSE;
    const int bytes = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide_path + k, length,
                                          character, kMaxCharacterBytes, nullptr, &lacking);
    if (bytes <= 0 || lacking) return 0;
    if (size + static_cast<std::size_t>(bytes) > room) break;
    std::memcpy(out + size, character, static_cast<std::size_t>(bytes));
    size += static_cast<std::size_t>(bytes);
    k += length;
  }
  return size;
}

// ---- console ----

namespace {

wchar_t shown_text[kMaxPathUnits];  // a name or a path, decoded for the console
// Bytes that could not be decoded go out a piece at a time, masked.
constexpr std::size_t kMaskedPiece = 4096;

HANDLE standard_handle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The code page `kind` is read in: a path is UTF-8; a name is in the ANSI code page Winamp2 wrote
// it in, or, where Windows gives none, in the console's own, as its bytes would show.
UINT code_page_of(Shown kind) {
  if (kind == Shown::path) return CP_UTF8;
  const UINT ansi = locale_ansi_code_page();
  return ansi != 0 ? ansi : GetConsoleOutputCP();
}

// Writes `count` units of `text` to the console `handle`; false when a write failed.
bool write_console(HANDLE handle, const wchar_t* text, int count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, text, static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text += written;
    count -= static_cast<int>(written);
  }
  return true;
}

std::FILE* standard_file(StandardStream stream) {
  return stream == StandardStream::output ? stdout : stderr;
}

// Writes `text` as bytes, a piece at a time, every control byte masked (write_masked).
StandardWrite write_masked_bytes(StandardStream stream, std::string_view text) {
  static char piece[kMaskedPiece];
  return write_masked(text, piece, kMaskedPiece, [&](const char* bytes, std::size_t size) {
    std::size_t taken = 0;
    return write_standard(stream, bytes, size, taken);
  });
}

}  // namespace

Display display_of(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(standard_handle(stream), &mode) != 0 ? Display::console_text
                                                             : Display::plain;
}

// Through the C library's stream, which ends console lines in CR LF as Windows programs do. A
// pipe whose reader went away fails as broken, as being closed, or (Wine) as not connected.
StandardWrite write_standard(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  std::FILE* file = standard_file(stream);
  SetLastError(ERROR_SUCCESS);
  errno = 0;
  taken = std::fwrite(bytes, 1, size, file);
  const bool flushed = std::fflush(file) == 0;
  if (taken == size && flushed) return StandardWrite::written;
  if (!flushed) taken = 0;  // how much of what the C library held got out is not known
  const DWORD error = GetLastError();
  const bool gone = errno == EPIPE || error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
                    error == ERROR_PIPE_NOT_CONNECTED;
  return gone ? StandardWrite::reader_gone : StandardWrite::failed;
}

// The stream in binary mode for the write, and back in its own after: the C library's text mode
// would end a name's line feed in CR LF. write_standard flushes, so nothing held is written in
// the wrong mode.
StandardWrite write_verbatim(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  const int descriptor = _fileno(standard_file(stream));
  const int mode = _setmode(descriptor, _O_BINARY);
  const StandardWrite written = write_standard(stream, bytes, size, taken);
  if (mode != -1) _setmode(descriptor, mode);
  return written;
}

// Decoded whole, then masked, then written as characters: the console shows them whatever its
// own code page (437, 850, 866, 932 or 65001). The C library's stream is flushed at every write
// (write_standard), so what it took comes first. Text that cannot be decoded goes as bytes, masked
// as a console that reads single bytes takes them.
StandardWrite write_shown(StandardStream stream, std::string_view text, Shown kind) {
  const int units =
      text.empty() ? 0
                   : MultiByteToWideChar(code_page_of(kind), 0, text.data(),
                                         static_cast<int>(text.size()), shown_text, kMaxPathUnits);
  if (units <= 0) return write_masked_bytes(stream, text);
  mask_control_characters(shown_text, static_cast<std::size_t>(units));
  return write_console(standard_handle(stream), shown_text, units) ? StandardWrite::written
                                                                   : StandardWrite::failed;
}

bool standard_stream_is_file(StandardStream stream, const char* path) {
  const HANDLE open_file = standard_handle(stream);
  const wchar_t* wide = widen(path);
  if (open_file == nullptr || open_file == INVALID_HANDLE_VALUE ||
      GetFileType(open_file) != FILE_TYPE_DISK || wide == nullptr) {
    return false;
  }
  const HANDLE named =
      CreateFileW(wide, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = same_identity(open_file, named);
  CloseHandle(named);
  return same;
}

bool console_window_closes_at_exit() {
  DWORD processes[2];
  DWORD mode = 0;
  const DWORD attached = GetConsoleProcessList(processes, 2);
  return console_closes_with_program(attached,
                                     GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0);
}

// ---- reading ----

bool open_for_reading(ReadingFile& file, const char* path) {
  file = ReadingFile{};
  const wchar_t* wide = widen(path);
  // A directory does not open without backup semantics, so it is refused here.
  const HANDLE handle = wide == nullptr
                            ? INVALID_HANDLE_VALUE
                            : CreateFileW(wide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Reserved names such as AUX or COM1.eqf open a device, whose first read may never return.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return false;
  }
  file.handle = handle;
  return true;
}

bool read_file(ReadingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  DWORD read = 0;
  const bool done =
      ReadFile(file.handle, bytes, static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer),
               &read, nullptr) != 0;
  got = done ? read : 0;
  return done;
}

bool regular_file_size(const ReadingFile& file, std::uint64_t& size) {
  LARGE_INTEGER bytes{};
  if (GetFileType(file.handle) != FILE_TYPE_DISK || !GetFileSizeEx(file.handle, &bytes)) {
    return false;
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

// Windows names no file by a descriptor: every disk file was opened by a name the user gave.
bool is_saved_file(const ReadingFile& file, const char* /*path*/) {
  return GetFileType(file.handle) == FILE_TYPE_DISK;
}

void close_reading(ReadingFile& file) {
  CloseHandle(file.handle);
  file = ReadingFile{};
}

// ---- the appending file ----

namespace {

wchar_t full_path[kMaxPathUnits];

// The turn lock: one byte far beyond any real end of file (the POSIX build locks the same one).
constexpr DWORD kTurnLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kTurnLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kTurnLockLength = 1;
// A turn is asked for every 2 ms, for 5 s at most.
constexpr DWORD kTurnPollMilliseconds = 2;
constexpr int kTurnPolls = 2'500;

// NUL, under any of its names ("nul", "C:\dir\nul.eq"), is the one device a target may be:
// Windows resolves every name of a DOS device to \\.\ and the device's name.
bool is_null_device(const wchar_t* path) {
  const DWORD length = GetFullPathNameW(path, kMaxPathUnits, full_path, nullptr);
  return length > 0 && length < kMaxPathUnits && _wcsicmp(full_path, L"\\\\.\\NUL") == 0;
}

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Opens for appending with the most access the file allows, and sets `access` to it: reading
// and writing let the run check the file's start; writing gives the turn lock and the undo;
// append-only access gives neither, but still appends.
HANDLE open_for_appending(const wchar_t* path, DWORD& access) {
  for (const DWORD wanted :
       {kReadWrite, DWORD{GENERIC_WRITE}, DWORD{FILE_APPEND_DATA | SYNCHRONIZE}}) {
    access = wanted;
    const HANDLE handle =
        CreateFileW(path, access, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

OVERLAPPED at_offset(DWORD low, DWORD high) {
  OVERLAPPED place{};
  place.Offset = low;
  place.OffsetHigh = high;
  return place;
}

enum class Turn { taken, busy, unsupported };

Turn try_turn(HANDLE handle) {
  OVERLAPPED place = at_offset(kTurnLockOffsetLow, kTurnLockOffsetHigh);
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kTurnLockLength, 0,
                 &place)) {
    return Turn::taken;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? Turn::busy : Turn::unsupported;
}

void end_turn(HANDLE handle) {
  OVERLAPPED place = at_offset(kTurnLockOffsetLow, kTurnLockOffsetHigh);
  UnlockFileEx(handle, 0, kTurnLockLength, 0, &place);
}

// Waits for the run's turn: taken; unsupported (a file system without byte-range locks or a
// handle that may not lock, which ends turn-taking for the run); or busy past the wait.
Turn take_turn(AppendingFile& file) {
  if (!file.turns) return Turn::unsupported;
  for (int poll = 0; poll < kTurnPolls; ++poll) {
    const Turn turn = try_turn(file.handle);
    if (turn == Turn::unsupported) file.turns = false;
    if (turn != Turn::busy) return turn;
    Sleep(kTurnPollMilliseconds);
  }
  return Turn::busy;
}

// Bytes written before the first failure. Each write goes to the end of the file as it is then
// (the offset 0xFFFFFFFF:0xFFFFFFFF), as an append-only handle would.
std::size_t write_all(HANDLE handle, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED end = at_offset(0xFFFFFFFF, 0xFFFFFFFF);
    const std::size_t left = size - done;
    DWORD written = 0;
    if (!WriteFile(handle, bytes + done,
                   static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer), &written, &end) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

// Cuts the file back to `end_before` when it holds exactly that plus what this write added:
// anything more was appended by another program and must stay. True when the file ends where it
// ended before; false when the part written remains.
bool undo_append(HANDLE handle, LARGE_INTEGER end_before, std::size_t written) {
  LARGE_INTEGER now{};
  if (written == 0) return true;
  if (!GetFileSizeEx(handle, &now) ||
      now.QuadPart != end_before.QuadPart + static_cast<LONGLONG>(written)) {
    return false;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile = end_before;
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// What a write of `size` bytes that wrote `written` of them left, where nothing can be undone.
Appended left_by(std::size_t written, std::size_t size) {
  return written == size ? Appended::whole : written == 0 ? Appended::none : Appended::cut_short;
}

// The line end that must come before bytes appended at `end`: `line_end` when the file's last
// byte does not end its line, none when the file is empty, ends its line, or cannot be read
// (a handle that may only write leaves nothing to check).
std::string_view lead_before(const AppendingFile& file, LARGE_INTEGER end,
                             std::string_view line_end) {
  if (end.QuadPart == 0 || !file.readable) return {};
  LARGE_INTEGER last_at{};
  last_at.QuadPart = end.QuadPart - 1;
  OVERLAPPED place = at_offset(last_at.LowPart, static_cast<DWORD>(last_at.HighPart));
  char last = '\n';
  DWORD read = 0;
  if (!ReadFile(file.handle, &last, 1, &read, &place)) return {};
  return read == 1 && !ends_its_line(last) ? line_end : std::string_view{};
}

}  // namespace

bool open_appending(AppendingFile& file, const char* path) {
  file = AppendingFile{};
  const wchar_t* wide = widen(path);
  if (wide == nullptr) return false;
  DWORD access = 0;
  const HANDLE handle = open_for_appending(wide, access);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Reserved names such as AUX or COM1.eq are devices: sections sent there would be lost.
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK && !(type == FILE_TYPE_CHAR && is_null_device(wide))) {
    CloseHandle(handle);
    return false;
  }
  file.handle = handle;
  file.regular = type == FILE_TYPE_DISK;
  file.readable = access == kReadWrite;
  file.turns = file.regular;
  return true;
}

bool read_file_start(const AppendingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  if (!file.regular || !file.readable) return true;
  OVERLAPPED start = at_offset(0, 0);
  DWORD read = 0;
  if (!ReadFile(file.handle, bytes, static_cast<DWORD>(size), &read, &start)) {
    return GetLastError() == ERROR_HANDLE_EOF;  // an empty file
  }
  got = read;
  return true;
}

Appended append_whole(AppendingFile& file, std::string_view line_end, const char* bytes,
                      std::size_t size, std::uint64_t& at) {
  at = 0;
  if (!file.regular) return left_by(write_all(file.handle, bytes, size), size);
  const Turn turn = take_turn(file);
  if (turn == Turn::busy) return Appended::none;  // never without a turn that others take
  LARGE_INTEGER before{};
  const bool end_known = GetFileSizeEx(file.handle, &before) != 0;
  const std::string_view lead =
      end_known ? lead_before(file, before, line_end) : std::string_view{};
  if (end_known) at = static_cast<std::uint64_t>(before.QuadPart) + lead.size();
  std::size_t written = write_all(file.handle, lead.data(), lead.size());
  if (written == lead.size()) written += write_all(file.handle, bytes, size);
  Appended appended = left_by(written, lead.size() + size);
  if (appended != Appended::whole && end_known && undo_append(file.handle, before, written)) {
    appended = Appended::none;
  }
  if (turn == Turn::taken) end_turn(file.handle);
  return appended;
}

bool flush_to_disk(const AppendingFile& file) {
  return !file.regular || FlushFileBuffers(file.handle) != 0;
}

bool close_appending(AppendingFile& file) {
  const bool closed = CloseHandle(file.handle) != 0;
  file = AppendingFile{};
  return closed;
}

bool is_same_file(const AppendingFile& file, const ReadingFile& other) {
  return same_identity(file.handle, other.handle);
}
