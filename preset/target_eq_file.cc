#include "preset/target_eq_file.h"

#include <array>
#include <cstdint>

#include "preset/text.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// The platform's appending file: every write lands at the file's end at that moment, in one
// piece, whatever other processes append meanwhile.
#if defined(_WIN32)

// Append-only access (FILE_APPEND_DATA without FILE_WRITE_DATA) makes Windows place each write at
// the end of the file; other processes may read and write meanwhile. Read access is there only
// because byte-range locks need it; the file is never read.
bool open_appending(const char* path, FileHandle& handle) {
  handle = CreateFileA(path, FILE_READ_DATA | FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle != INVALID_HANDLE_VALUE;
}

// Appending runs of trelvox take turns through an exclusive lock on one byte far beyond any real
// end of file, so that no two of them interleave their writes even where the system appends in
// two steps (Wine finds the end, then writes there). The lock guards no data of the file.
constexpr DWORD kTurnLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kTurnLockOffsetHigh = 0x7FFFFFFF;

OVERLAPPED turn_lock_place() {
  OVERLAPPED place{};
  place.Offset = kTurnLockOffsetLow;
  place.OffsetHigh = kTurnLockOffsetHigh;
  return place;
}

// Bytes written, or -1 on failure. A file system without byte-range locks still gets the write.
long long write_some(FileHandle handle, const char* bytes, std::size_t size) {
  constexpr std::size_t kMaxWrite = std::size_t{1} << 30;
  OVERLAPPED place = turn_lock_place();
  const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != 0;
  DWORD written = 0;
  const auto count = static_cast<DWORD>(size < kMaxWrite ? size : kMaxWrite);
  const bool wrote = WriteFile(handle, bytes, count, &written, nullptr) != 0;
  if (locked) {
    place = turn_lock_place();
    UnlockFileEx(handle, 0, 1, 0, &place);
  }
  if (!wrote) return -1;
  return written;
}

bool close_file(FileHandle handle) { return CloseHandle(handle) != 0; }

// Nothing to hold: a Windows write to a local file is not cut short by the end of its process.
struct HeldSignals {};
HeldSignals hold_stop_signals() { return {}; }
void release_stop_signals(const HeldSignals& /*held*/) {}

bool same_file(FileHandle target, std::FILE* stream) {
  const auto other = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(target, &a) && GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

#else

constexpr mode_t kCreateMode = 0666;  // narrowed by the user's umask, as for any new file

bool open_appending(const char* path, FileHandle& handle) {
  handle = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kCreateMode);
  return handle >= 0;
}

// Bytes written, or -1 on failure; a write cut short by a signal is tried again.
long long write_some(FileHandle handle, const char* bytes, std::size_t size) {
  ssize_t written = 0;
  do {
    written = ::write(handle, bytes, size);
  } while (written < 0 && errno == EINTR);
  return written;
}

bool close_file(FileHandle handle) { return ::close(handle) == 0; }

// A signal that ends the process during a write can cut the write short at a page boundary, in
// the middle of a section. The usual stop signals therefore wait until a write is complete and
// then take effect as usual. Only SIGKILL cannot be held back.
using HeldSignals = sigset_t;

HeldSignals hold_stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&stop, signal);
  HeldSignals previous;
  sigprocmask(SIG_BLOCK, &stop, &previous);
  return previous;
}

void release_stop_signals(const HeldSignals& previous) {
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool same_file(FileHandle target, std::FILE* stream) {
  struct stat a {};
  struct stat b {};
  return fstat(target, &a) == 0 && fstat(fileno(stream), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

#endif

// put_slot writes a whole slot even where fewer bytes count, hence the slack.
bool has_room_for_section(const TargetStream& target) {
  return target.buffer.size() - target.used >= kMaxSectionSize + kSlotSize;
}

// One appending write of everything buffered. The buffer holds whole sections only, so each
// write adds whole sections at the file's end at that moment.
bool write_out(TargetStream& target) {
  const char* next = target.buffer.data();
  std::size_t left = target.used;
  target.used = 0;
  const HeldSignals held = hold_stop_signals();
  while (left > 0 && !target.failed) {
    const long long written = write_some(target.handle, next, left);
    if (written <= 0) {
      target.failed = true;
      break;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  release_stop_signals(held);
  return !target.failed;
}

// Band and preamp lines are a key that depends on the band and a value that depends on the gain
// byte, both made at compile time: "Band<n>=" or "PreAmp=", then "<gain>\r\n".
constexpr std::array<TextSlot, kTargetBandCount> band_keys() {
  std::array<TextSlot, kTargetBandCount> keys{};
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    keys[band] = make_slot([&](char* out) {
      return put_text(put_decimal(put_text(out, kBandKey), static_cast<int>(band + 1)), "=");
    });
  }
  return keys;
}

constexpr auto kBandKeys = band_keys();
constexpr TextSlot kPreampKeySlot =
    make_slot([](char* out) { return put_text(put_text(out, kPreampKey), "="); });
constexpr ByteSlots kValues = slots_by_byte(
    [](char* out, std::int8_t gain) { return put_text(put_decimal(out, gain), kLineEnd); });

char* cursor(TargetStream& target) { return target.buffer.data() + target.used; }

void advance_to(TargetStream& target, const char* end) {
  target.used = static_cast<std::size_t>(end - target.buffer.data());
}

}  // namespace

bool open_target(TargetStream& target, const char* path) {
  target.failed = false;
  target.used = 0;
  return open_appending(path, target.handle);
}

bool write_section_header(TargetStream& target, std::string_view name) {
  if (!has_room_for_section(target) && !write_out(target)) return false;
  if (target.failed) return false;
  char* out = put_text(cursor(target), kSectionOpen);
  for (const char name_byte : name.substr(0, kMaxNameLength)) {
    *out++ = (name_byte == '\r' || name_byte == '\n') ? ' ' : name_byte;
  }
  advance_to(target, put_text(out, kSectionClose));
  return true;
}

void write_preset_body(TargetStream& target, const TargetGains& gains) {
  char* out = cursor(target);
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    if (gains[band] != 0)
      out = put_slot(put_slot(out, kBandKeys[band]), slot_of(kValues, gains[band]));
  }
  out = put_slot(put_slot(out, kPreampKeySlot), slot_of(kValues, gains[kPreampGain]));
  advance_to(target, put_text(out, kSectionEnd));
}

bool close_target(TargetStream& target) {
  const bool written = write_out(target);
  const bool closed = close_file(target.handle);
  target.handle = FileHandle{};
  return written && closed;
}

bool is_target_file(const TargetStream& target, std::FILE* stream) {
  return same_file(target.handle, stream);
}
