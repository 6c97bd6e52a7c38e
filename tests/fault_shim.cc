// SPDX-License-Identifier: MIT
// Test-only preload library: faults on demand, and a watch on the writes to the EQ file.
//
// TRELVOX_WATCH_READS=LIBRARY and TRELVOX_FAIL_READ_AT=OFFSET: reads of LIBRARY (the same file,
// by device and inode) deliver its bytes up to OFFSET, and then fail the way a device error does
// (errno EIO): a bad spot on the disk at that offset.
//
// TRELVOX_WATCH_WRITES=EQ_FILE and TRELVOX_WRITE_LOG=LOG: every write to EQ_FILE (the same file,
// by device and inode) adds one line to LOG: "held" when every signal whose default action ends
// the process was blocked during the write and no fault signal was, "free" when none of them was
// blocked, and otherwise "mixed" with the number of the first signal that is out of line.
//
// TRELVOX_FAIL_FSYNC=1: every fsync fails the way a device error does (errno EIO).
//
// TRELVOX_FAIL_START_READ=1 (with TRELVOX_WATCH_WRITES): a positioned read of EQ_FILE (pread,
// and its 64-bit and fortified forms) fails the way a device error does (errno EIO).
//
// TRELVOX_ORDER_LOG=LOG (with TRELVOX_WATCH_WRITES): every write to EQ_FILE adds "write" to LOG,
// and every fsync of it "fsync", in the order they happen.
//
// TRELVOX_SHORT_WRITE=N (with TRELVOX_WATCH_WRITES): the Nth write to the EQ file writes half its
// bytes and returns that count; every later write to it fails as on a full disk (ENOSPC). During
// that short write, TRELVOX_FOREIGN_BYTES, when set, are appended to the file as another program
// would append them, and TRELVOX_RAISE_SIGNAL=S, when set, raises signal S in the process.
//
// Linux only.

// The shim defines the very functions that the C library's headers would otherwise rename (to
// their 64-bit forms) or wrap inline (fortified checks); on x86-64 the offsets are 64-bit anyway.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

using ReadFunction = ssize_t (*)(int, void*, std::size_t);
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);

long setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

WriteFunction real_write() {
  static const auto function = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  return function;
}

// True when `descriptor` is open on the file that the variable `watch` names.
bool is_watched(int descriptor, const char* watch) {
  const char* watched = std::getenv(watch);
  struct stat file {};
  struct stat named {};
  return watched != nullptr && fstat(descriptor, &file) == 0 && stat(watched, &named) == 0 &&
         file.st_dev == named.st_dev && file.st_ino == named.st_ino;
}

// "held", "free" or "mixed <signal>" for the signal mask in force.
void describe_mask(char* line, std::size_t size) {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  // Every signal whose default action ends the process, but the ones a fault raises.
  int ending[64];
  int count = 0;
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT}) {
    ending[count++] = signal;
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) ending[count++] = signal;
  int blocked = 0;
  for (int k = 0; k < count; ++k) blocked += sigismember(&mask, ending[k]);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    if (sigismember(&mask, fault)) {
      std::snprintf(line, size, "mixed %d\n", fault);
      return;
    }
  }
  if (blocked == count || blocked == 0) {
    std::snprintf(line, size, "%s\n", blocked == 0 ? "free" : "held");
    return;
  }
  for (int k = 0; k < count; ++k) {
    if (!sigismember(&mask, ending[k])) {
      std::snprintf(line, size, "mixed %d\n", ending[k]);
      return;
    }
  }
}

void log_order(const char* what) {
  const char* log = std::getenv("TRELVOX_ORDER_LOG");
  if (log == nullptr) return;
  const int descriptor = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  real_write()(descriptor, what, std::strlen(what));
  close(descriptor);
}

void log_write() {
  const char* log = std::getenv("TRELVOX_WRITE_LOG");
  if (log == nullptr) return;
  char line[64];
  describe_mask(line, sizeof line);
  const int descriptor = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  real_write()(descriptor, line, std::strlen(line));
  close(descriptor);
}

// What another program appends to the EQ file while trelvox writes to it.
void append_foreign_bytes() {
  const char* bytes = std::getenv("TRELVOX_FOREIGN_BYTES");
  if (bytes == nullptr) return;
  const int other = open(std::getenv("TRELVOX_WATCH_WRITES"), O_WRONLY | O_APPEND | O_CLOEXEC);
  real_write()(other, bytes, std::strlen(bytes));
  close(other);
}

// A write that the disk cuts short halfway, with whatever else happens meanwhile; later writes
// find the disk full.
ssize_t short_write(int descriptor, const void* bytes, std::size_t size) {
  static long writes = 0;
  static const long short_one = setting("TRELVOX_SHORT_WRITE");
  if (short_one == 0 || ++writes < short_one) return real_write()(descriptor, bytes, size);
  if (writes > short_one) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = real_write()(descriptor, bytes, size / 2);
  append_foreign_bytes();
  if (const long signal_number = setting("TRELVOX_RAISE_SIGNAL")) {
    raise(static_cast<int>(signal_number));
  }
  return written;
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* bytes, std::size_t size) {
  static const auto real_read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  const long failing_offset = setting("TRELVOX_FAIL_READ_AT");
  if (failing_offset == 0 || !is_watched(descriptor, "TRELVOX_WATCH_READS")) {
    return real_read(descriptor, bytes, size);
  }
  const off_t at = lseek(descriptor, 0, SEEK_CUR);
  if (at >= failing_offset) {
    errno = EIO;
    return -1;
  }
  const auto before_fault = static_cast<std::size_t>(failing_offset - at);
  return real_read(descriptor, bytes, size < before_fault ? size : before_fault);
}

extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t size) {
  if (!is_watched(descriptor, "TRELVOX_WATCH_WRITES")) return real_write()(descriptor, bytes, size);
  log_write();
  log_order("write\n");
  return short_write(descriptor, bytes, size);
}

extern "C" int fsync(int descriptor) {
  using FsyncFunction = int (*)(int);
  static const auto real_fsync = reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"));
  if (is_watched(descriptor, "TRELVOX_WATCH_WRITES")) log_order("fsync\n");
  const char* failing = std::getenv("TRELVOX_FAIL_FSYNC");
  if (failing != nullptr && std::strcmp(failing, "1") == 0) {
    errno = EIO;
    return -1;
  }
  return real_fsync(descriptor);
}

namespace {

using PreadFunction = ssize_t (*)(int, void*, std::size_t, off_t);

// True when a positioned read of `descriptor` is to fail.
bool fails_start_read(int descriptor) {
  return setting("TRELVOX_FAIL_START_READ") == 1 && is_watched(descriptor, "TRELVOX_WATCH_WRITES");
}

ssize_t positioned_read(const char* name, int descriptor, void* bytes, std::size_t size,
                        off_t offset) {
  if (fails_start_read(descriptor)) {
    errno = EIO;
    return -1;
  }
  const auto real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, name));
  return real(descriptor, bytes, size, offset);
}

}  // namespace

// Every name a positioned read goes by: 64-bit offsets, and the fortified checks.
extern "C" ssize_t pread(int descriptor, void* bytes, std::size_t size, off_t offset) {
  return positioned_read("pread", descriptor, bytes, size, offset);
}
extern "C" ssize_t pread64(int descriptor, void* bytes, std::size_t size, off_t offset) {
  return positioned_read("pread64", descriptor, bytes, size, offset);
}
extern "C" ssize_t __pread_chk(int descriptor, void* bytes, std::size_t size, off_t offset,
                               std::size_t /*room*/) {
  return positioned_read("pread", descriptor, bytes, size, offset);
}
extern "C" ssize_t __pread64_chk(int descriptor, void* bytes, std::size_t size, off_t offset,
                                 std::size_t /*room*/) {
  return positioned_read("pread64", descriptor, bytes, size, offset);
}
