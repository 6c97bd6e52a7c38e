// SPDX-License-Identifier: MIT
// The system layer on Linux and other POSIX systems, the browser's in-memory file system included.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "system/system.h"

namespace {

constexpr mode_t kCreateMode = 0666;  // narrowed by the user's umask, as for any new file

// The turn lock: one byte at the offset the Windows build locks (high word 0x7FFFFFFF, low word
// 0xFFFFFFF0), far beyond any real end of file.
constexpr off_t kTurnLockOffset = 0x7FFFFFFFFFFFFFF0;
constexpr off_t kTurnLockLength = 1;
// A turn is asked for every 2 ms, for 5 s at most.
constexpr long kTurnPollNanoseconds = 2'000'000;
constexpr int kTurnPolls = 2'500;

bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

enum class Turn { taken, busy, unsupported };

Turn try_turn(int descriptor, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kTurnLockOffset;
  lock.l_len = kTurnLockLength;
  if (fcntl(descriptor, F_SETLK, &lock) == 0) return Turn::taken;
  return errno == EAGAIN || errno == EACCES || errno == EINTR ? Turn::busy : Turn::unsupported;
}

// True when the run now has its turn. A file system without record locks, or a lock that another
// program keeps past the wait, ends turn-taking for the rest of the run.
bool take_turn(AppendingFile& file) {
  const struct timespec pause = {0, kTurnPollNanoseconds};
  for (int poll = 0; file.turns && poll < kTurnPolls; ++poll) {
    const Turn turn = try_turn(file.handle, F_WRLCK);
    if (turn == Turn::taken) return true;
    if (turn == Turn::unsupported) break;
    nanosleep(&pause, nullptr);
  }
  file.turns = false;
  return false;
}

// Every signal whose default action ends the process waits while a write is under way: ending
// the process mid-write can cut the write short at a page boundary, in the middle of a section.
// The signals a fault raises are left alone, and SIGKILL and SIGSTOP cannot be held at all.
sigset_t held_signals() {
  sigset_t held;
  sigfillset(&held);
  for (const int fault : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) {
    sigdelset(&held, fault);
  }
  return held;
}

// Bytes written before the first failure; a write cut short by a signal is tried again.
std::size_t write_all(int descriptor, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(descriptor, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

// Cuts the file back to `end_before`, but only when it holds exactly that plus what this write
// added: anything more was appended by another program and must stay.
void undo_append(int descriptor, off_t end_before, std::size_t written) {
  struct stat now {};
  if (written == 0 || fstat(descriptor, &now) != 0) return;
  if (now.st_size == end_before + static_cast<off_t>(written)) {
    while (ftruncate(descriptor, end_before) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace

bool prepare_process() {
  // A run started with a standard descriptor closed would get that number for the library or
  // the EQ file, and the report would be written into it.
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (is_open(standard)) continue;
    const int null = ::open("/dev/null", standard == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null != standard) return false;
  }
  // A closed pipe or a file size limit then fails the write in question, which the run reports,
  // instead of ending the process with sections still waiting in its buffer.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  return true;
}

char** command_line_paths(int& /*argc*/, char** argv) { return argv; }

bool is_terminal([[maybe_unused]] std::FILE* stream) {
#if defined(__EMSCRIPTEN__)
  // Emscripten calls its standard streams terminals, whatever they lead to; the browser edition
  // shows its output on a page, where control bytes do nothing.
  return false;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool stdout_is_file(const char* path) {
  struct stat out {};
  struct stat named {};
  return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && stat(path, &named) == 0 &&
         same_identity(out, named);
}

bool console_window_closes_at_exit() { return false; }

std::FILE* open_for_reading(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  struct stat status {};
  // A directory opens for reading here and fails only at the first read; it is refused at once.
  if (file != nullptr && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool regular_file_size(std::FILE* file, std::uint64_t& size) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool open_appending(AppendingFile& file, const char* path) {
  file = AppendingFile{};
  const int descriptor = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kCreateMode);
  if (descriptor < 0) return false;
  file.handle = descriptor;
  struct stat status {};
  file.regular = fstat(file.handle, &status) == 0 && S_ISREG(status.st_mode);
  file.turns = file.regular;
  return true;
}

std::size_t read_file_start(const AppendingFile& file, const char* path, char* bytes,
                            std::size_t size) {
  // The appending descriptor is write-only (a FIFO opened for reading too would never see its
  // reader go), so the start is read through a second descriptor on the same file. Closing it
  // would drop the turn lock, but no turn is held outside append_whole.
  if (!file.regular) return 0;
  const int reader = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return 0;
  struct stat appending {};
  struct stat read {};
  ssize_t got = 0;
  if (fstat(file.handle, &appending) == 0 && fstat(reader, &read) == 0 &&
      same_identity(appending, read)) {
    got = pread(reader, bytes, size, 0);
  }
  ::close(reader);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool append_whole(AppendingFile& file, const char* bytes, std::size_t size) {
  if (!file.regular) return write_all(file.handle, bytes, size) == size;
  const bool turn = take_turn(file);
  const sigset_t held = held_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  struct stat before {};
  const bool end_known = fstat(file.handle, &before) == 0;
  const std::size_t written = write_all(file.handle, bytes, size);
  if (written < size && end_known) undo_append(file.handle, before.st_size, written);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (turn) try_turn(file.handle, F_UNLCK);
  return written == size;
}

bool flush_to_disk(const AppendingFile& file) { return !file.regular || fsync(file.handle) == 0; }

bool close_appending(AppendingFile& file) {
  const bool closed = ::close(file.handle) == 0;
  file = AppendingFile{};
  return closed;
}

bool is_same_file(const AppendingFile& file, std::FILE* stream) {
  struct stat a {};
  struct stat b {};
  return fstat(file.handle, &a) == 0 && fstat(fileno(stream), &b) == 0 && same_identity(a, b);
}
