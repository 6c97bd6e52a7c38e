// SPDX-License-Identifier: MIT
// The system layer on Windows.

#include <windows.h>
// windows.h first: these need its types.
#include <io.h>
#include <shellapi.h>
#include <wchar.h>

#include <initializer_list>

#include "system/system.h"

namespace {

// Longest path Windows takes, in UTF-16 units with the terminator; a UTF-16 unit needs at most
// three UTF-8 bytes.
constexpr int kMaxPathUnits = 32'768;
constexpr int kMaxCommandLineUnits = 32'768;
constexpr int kMaxUtf8Bytes = 3;
// Every argument but the last is followed by a blank, so there are at most half as many
// arguments as units of the command line, and each needs a terminator.
constexpr int kMaxArguments = kMaxCommandLineUnits / 2 + 1;
constexpr int kArgumentBytes = kMaxCommandLineUnits * kMaxUtf8Bytes + kMaxArguments;

char argument_bytes[kArgumentBytes];
char* arguments[kMaxArguments + 1];
wchar_t wide_path[kMaxPathUnits];
wchar_t full_path[kMaxPathUnits];

// The turn lock: one byte far beyond any real end of file (the POSIX build locks the same one).
constexpr DWORD kTurnLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kTurnLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kTurnLockLength = 1;
// A turn is asked for every 2 ms, for 5 s at most.
constexpr DWORD kTurnPollMilliseconds = 2;
constexpr int kTurnPolls = 2'500;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxWrite = DWORD{1} << 30;

// The UTF-16 form of a UTF-8 path, in a buffer that the next call reuses; null when the path is
// not valid UTF-8 or too long.
const wchar_t* widen(const char* path) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path,
                                        kMaxPathUnits);
  return units > 0 ? wide_path : nullptr;
}

bool same_identity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// NUL, under any of its names ("nul", "C:\dir\nul.eq"), is the one device a target may be:
// Windows resolves every name of a DOS device to \\.\ and the device's name.
bool is_null_device(const wchar_t* path) {
  const DWORD length = GetFullPathNameW(path, kMaxPathUnits, full_path, nullptr);
  return length > 0 && length < kMaxPathUnits && _wcsicmp(full_path, L"\\\\.\\NUL") == 0;
}

// Opens for appending with the most access the file allows: reading and writing give the turn
// lock and the undo; append-only access gives neither, but still appends.
HANDLE open_for_appending(const wchar_t* path) {
  for (const DWORD access : {DWORD{GENERIC_READ | GENERIC_WRITE}, DWORD{GENERIC_WRITE},
                             DWORD{FILE_APPEND_DATA | SYNCHRONIZE}}) {
    const HANDLE handle = CreateFileW(path, access, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kTurnLockLength,
                 0, &place)) {
    return Turn::taken;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? Turn::busy : Turn::unsupported;
}

void end_turn(HANDLE handle) {
  OVERLAPPED place = at_offset(kTurnLockOffsetLow, kTurnLockOffsetHigh);
  UnlockFileEx(handle, 0, kTurnLockLength, 0, &place);
}

// True when the run now has its turn. A file system without byte-range locks, a handle that may
// not lock, or a lock that another program keeps past the wait ends turn-taking for the run.
bool take_turn(AppendingFile& file) {
  for (int poll = 0; file.turns && poll < kTurnPolls; ++poll) {
    const Turn turn = try_turn(file.handle);
    if (turn == Turn::taken) return true;
    if (turn == Turn::unsupported) break;
    Sleep(kTurnPollMilliseconds);
  }
  file.turns = false;
  return false;
}

// Bytes written before the first failure. Each write goes to the end of the file as it is then
// (the offset 0xFFFFFFFF:0xFFFFFFFF), as an append-only handle would.
std::size_t write_all(HANDLE handle, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED end = at_offset(0xFFFFFFFF, 0xFFFFFFFF);
    const std::size_t left = size - done;
    DWORD written = 0;
    if (!WriteFile(handle, bytes + done, static_cast<DWORD>(left < kMaxWrite ? left : kMaxWrite),
                   &written, &end) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

// Cuts the file back to `end_before`, but only when it holds exactly that plus what this write
// added: anything more was appended by another program and must stay.
void undo_append(HANDLE handle, LARGE_INTEGER end_before, std::size_t written) {
  LARGE_INTEGER now{};
  if (written == 0 || !GetFileSizeEx(handle, &now)) return;
  if (now.QuadPart == end_before.QuadPart + static_cast<LONGLONG>(written)) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile = end_before;
    SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
  }
}

}  // namespace

// Windows keeps the standard handles of a run started without them apart from the descriptors
// it gives to files, and it has neither broken-pipe nor file-size signals.
bool prepare_process() { return true; }

char** command_line_paths(int& argc, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return nullptr;
  if (count > kMaxArguments) {  // more than a command line can hold; never seen
    LocalFree(wide);
    return nullptr;
  }
  int used = 0;
  for (int k = 0; k < count; ++k) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, argument_bytes + used,
                                          kArgumentBytes - used, nullptr, nullptr);
    if (bytes <= 0) {
      LocalFree(wide);
      return nullptr;
    }
    arguments[k] = argument_bytes + used;
    used += bytes;
  }
  LocalFree(wide);
  argc = count;
  arguments[count] = nullptr;
  return arguments;
}

bool is_terminal(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

bool stdout_is_file(const char* path) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const wchar_t* wide = widen(path);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK ||
      wide == nullptr) {
    return false;
  }
  const HANDLE named = CreateFileW(wide, 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = same_identity(out, named);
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

std::FILE* open_for_reading(const char* path) {
  const wchar_t* wide = widen(path);
  std::FILE* file = wide == nullptr ? nullptr : _wfopen(wide, L"rb");
  // Reserved names such as AUX or COM1.eqf open a device, whose first read may never return.
  if (file != nullptr && GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool regular_file_size(std::FILE* file, std::uint64_t& size) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER bytes{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) return false;
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

bool open_appending(AppendingFile& file, const char* path) {
  file = AppendingFile{};
  const wchar_t* wide = widen(path);
  if (wide == nullptr) return false;
  const HANDLE handle = open_for_appending(wide);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Reserved names such as AUX or COM1.eq are devices: sections sent there would be lost.
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK && !(type == FILE_TYPE_CHAR && is_null_device(wide))) {
    CloseHandle(handle);
    return false;
  }
  file.handle = handle;
  file.regular = type == FILE_TYPE_DISK;
  file.turns = file.regular;
  return true;
}

std::size_t read_file_start(const AppendingFile& file, const char* /*path*/, char* bytes,
                            std::size_t size) {
  OVERLAPPED start = at_offset(0, 0);
  DWORD got = 0;
  if (!file.regular || !ReadFile(file.handle, bytes, static_cast<DWORD>(size), &got, &start)) {
    return 0;
  }
  return got;
}

bool append_whole(AppendingFile& file, const char* bytes, std::size_t size) {
  if (!file.regular) return write_all(file.handle, bytes, size) == size;
  const bool turn = take_turn(file);
  LARGE_INTEGER before{};
  const bool end_known = GetFileSizeEx(file.handle, &before) != 0;
  const std::size_t written = write_all(file.handle, bytes, size);
  if (written < size && end_known) undo_append(file.handle, before, written);
  if (turn) end_turn(file.handle);
  return written == size;
}

bool flush_to_disk(const AppendingFile& file) {
  return !file.regular || FlushFileBuffers(file.handle) != 0;
}

bool close_appending(AppendingFile& file) {
  const bool closed = CloseHandle(file.handle) != 0;
  file = AppendingFile{};
  return closed;
}

bool is_same_file(const AppendingFile& file, std::FILE* stream) {
  return same_identity(file.handle, handle_of(stream));
}
