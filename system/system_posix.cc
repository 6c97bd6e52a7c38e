// SPDX-License-Identifier: MIT
// The system layer on Linux and other POSIX systems, the browser's in-memory file system included.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <initializer_list>

#include "system/system.h"

// The x87 unit of 32-bit x86 without SSE2 rounds doubles to 64-bit significands unless told not to.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#if defined(__i386__) && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 2
#define TRELVOX_X87_ARITHMETIC 1
#include <fpu_control.h>
#endif

namespace {

bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void wait_until_writable(int descriptor) {
  struct pollfd ready = {descriptor, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Bytes written before the first failure. A write cut short by a signal is tried again, and a
// full pipe that does not block is waited for.
std::size_t write_all(int descriptor, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(descriptor, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_writable(descriptor);
      continue;
    }
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

}  // namespace

// ---- process and command line ----

namespace {

bool is_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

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
  use_double_precision();
  return true;
}

void use_double_precision() {
#if defined(TRELVOX_X87_ARITHMETIC)
  fpu_control_t control;
  _FPU_GETCW(control);
  control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
  _FPU_SETCW(control);
#endif
}

char** command_line_paths(int& /*argc*/, char** argv) { return argv; }

std::string_view file_name_of(const char* path) {
  const std::string_view whole(path);
  const std::size_t separator = whole.rfind('/');
  return separator == std::string_view::npos ? whole : std::string_view(path + separator + 1);
}

// The bytes of a name are kept. Names are taken to be UTF-8, the character set of file names
// nearly everywhere, so a cut never splits the bytes of one character.
std::size_t to_preset_charset(std::string_view text, char* out, std::size_t room) {
  const std::size_t size = utf8_prefix_size(text, room);
  std::copy_n(text.begin(), size, out);
  return size;
}

// ---- console ----

namespace {

int descriptor_of(StandardStream stream) {
  return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

Display display_of([[maybe_unused]] StandardStream stream) {
#if defined(__EMSCRIPTEN__)
  // Emscripten calls its standard streams terminals, whatever they lead to; the browser edition
  // shows its output on a page, where control bytes do nothing.
  return Display::plain;
#else
  if (isatty(descriptor_of(stream)) == 0) return Display::plain;
  // The terminal reads the character set of the user's locale. Asked only for a terminal: the
  // locale's files cost more than a whole run of a small library.
  const char* locale = std::setlocale(LC_CTYPE, "");
  const bool utf8 = locale != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return utf8 ? Display::terminal_utf8 : Display::terminal_bytes;
#endif
}

StandardWrite write_standard(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  taken = write_all(descriptor_of(stream), bytes, size);
  if (taken == size) return StandardWrite::written;
  return errno == EPIPE ? StandardWrite::reader_gone : StandardWrite::failed;
}

// POSIX ends no line its own way: every byte goes as it is.
StandardWrite write_verbatim(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  return write_standard(stream, bytes, size, taken);
}

// No POSIX terminal is a console that takes text (display_of never says so): the bytes go as
// they are.
StandardWrite write_shown(StandardStream stream, std::string_view text, Shown /*kind*/) {
  std::size_t taken = 0;
  return write_standard(stream, text.data(), text.size(), taken);
}

bool standard_stream_is_file(StandardStream stream, const char* path) {
  struct stat open_file {};
  struct stat named {};
  return fstat(descriptor_of(stream), &open_file) == 0 && S_ISREG(open_file.st_mode) &&
         stat(path, &named) == 0 && same_identity(open_file, named);
}

bool console_window_closes_at_exit() { return false; }

// ---- reading ----

bool open_for_reading(ReadingFile& file, const char* path) {
  file = ReadingFile{};
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return false;
  struct stat status {};
  // A directory opens for reading here and fails only at the first read; it is refused at once.
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return false;
  }
  file.handle = descriptor;
  return true;
}

bool read_file(ReadingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  ssize_t read = 0;
  do {
    read = ::read(file.handle, bytes, size);
  } while (read < 0 && errno == EINTR);
  got = read > 0 ? static_cast<std::size_t>(read) : 0;
  return read >= 0;
}

bool regular_file_size(const ReadingFile& file, std::uint64_t& size) {
  struct stat status {};
  if (fstat(file.handle, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool is_saved_file(const ReadingFile& file, const char* path) {
  struct stat status {};
  return fstat(file.handle, &status) == 0 && S_ISREG(status.st_mode) && !names_a_descriptor(path);
}

void close_reading(ReadingFile& file) {
  ::close(file.handle);
  file = ReadingFile{};
}

// ---- the appending file ----

namespace {

constexpr mode_t kCreateMode = 0666;  // narrowed by the user's umask, as for any new file

// The turn lock: one byte at the offset the Windows build locks (high word 0x7FFFFFFF, low word
// 0xFFFFFFF0), far beyond any real end of file.
constexpr off_t kTurnLockOffset = 0x7FFFFFFFFFFFFFF0;
constexpr off_t kTurnLockLength = 1;
// A turn is asked for every 2 ms, for 5 s at most.
constexpr long kTurnPollNanoseconds = 2'000'000;
constexpr int kTurnPolls = 2'500;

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
// program keeps past the wait, ends turn-taking for the rest of the run: one write with O_APPEND
// lands whole at the end whatever other appenders do, so the run goes on without turns.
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

// Waits until a descriptor left non-blocking by whoever started the run can take more bytes.
// Reserves room for `size` bytes after `end`, without changing the file's size, so that a full
// disk or quota refuses the span before a byte of it is written. False only when the disk or
// quota is full; a file system that cannot reserve leaves the limits to the undo.
bool reserve(int descriptor, off_t end, std::size_t size) {
#if defined(FALLOC_FL_KEEP_SIZE) && !defined(__EMSCRIPTEN__)  // Emscripten has no fallocate
  int result = 0;
  do {
    result = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0 || (errno != ENOSPC && errno != EDQUOT);
#else
  (void)descriptor, (void)end, (void)size;
  return true;
#endif
}

// Cuts the file back to `end_before` when it holds exactly that plus what this write added:
// anything more was appended by another program and must stay. True when the file ends where it
// ended before; false when the part written remains (another program appended behind it, or the
// file may not be cut, as an append-only file).
bool undo_append(int descriptor, off_t end_before, std::size_t written) {
  if (written == 0) return true;
  struct stat now {};
  if (fstat(descriptor, &now) != 0 || now.st_size != end_before + static_cast<off_t>(written)) {
    return false;
  }
  int result = 0;
  do {
    result = ftruncate(descriptor, end_before);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// What a write of `size` bytes that wrote `written` of them left, where nothing can be undone.
Appended left_by(std::size_t written, std::size_t size) {
  return written == size ? Appended::whole : written == 0 ? Appended::none : Appended::cut_short;
}

// The line end that must come before bytes appended at `end`: `line_end` when the file's last
// byte does not end its line, none when the file is empty, ends its line, or cannot be read
// (a write-only file leaves nothing to check).
std::string_view lead_before(const AppendingFile& file, off_t end, std::string_view line_end) {
  if (end == 0 || !file.readable) return {};
  char last = '\n';
  ssize_t read = 0;
  do {
    read = pread(file.handle, &last, 1, end - 1);
  } while (read < 0 && errno == EINTR);
  return read == 1 && !ends_its_line(last) ? line_end : std::string_view{};
}

// The write of one span to a regular file: end the file's last line where it is unended,
// reserve, write, and undo what a failure left. `at` is where the span begins: the end of the
// file before it, past the line end, which no other run moves in its turn.
Appended write_span(const AppendingFile& file, std::string_view line_end, const char* bytes,
                    std::size_t size, std::uint64_t& at) {
  const int descriptor = file.handle;
  struct stat before {};
  if (fstat(descriptor, &before) != 0) return left_by(write_all(descriptor, bytes, size), size);
  const std::string_view lead = lead_before(file, before.st_size, line_end);
  at = static_cast<std::uint64_t>(before.st_size) + lead.size();
  if (!reserve(descriptor, before.st_size, lead.size() + size)) return Appended::none;
  std::size_t written = write_all(descriptor, lead.data(), lead.size());
  if (written == lead.size()) written += write_all(descriptor, bytes, size);
  if (written == lead.size() + size) return Appended::whole;
  return undo_append(descriptor, before.st_size, written) ? Appended::none : Appended::cut_short;
}

int open_flags(int access) { return access | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY; }

}  // namespace

bool open_appending(AppendingFile& file, const char* path) {
  file = AppendingFile{};
  // A regular file is opened for reading too, so that its start is checked through this very
  // descriptor: a second open could fail (no descriptor left) and let a library pass unchecked.
  // Anything else is opened for writing only: a FIFO that the run itself could read would never
  // see its reader go.
  struct stat named {};
  int descriptor = -1;
  if (stat(path, &named) != 0 || S_ISREG(named.st_mode)) {
    descriptor = ::open(path, open_flags(O_RDWR), kCreateMode);
    if (descriptor < 0 && errno != EACCES) return false;  // EACCES: it may be write-only
  }
  struct stat status {};
  if (descriptor >= 0 && (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(descriptor);  // no longer the regular file it was a moment ago
    descriptor = -1;
  }
  file.readable = descriptor >= 0;
  if (descriptor < 0) descriptor = ::open(path, open_flags(O_WRONLY), kCreateMode);
  if (descriptor < 0) return false;
  file.handle = descriptor;
  file.regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  file.turns = file.regular;
  return true;
}

bool read_file_start(const AppendingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  if (!file.regular || !file.readable) return true;
  ssize_t read = 0;
  do {
    read = pread(file.handle, bytes, size, 0);
  } while (read < 0 && errno == EINTR);
  if (read < 0) return false;
  got = static_cast<std::size_t>(read);
  return true;
}

Appended append_whole(AppendingFile& file, std::string_view line_end, const char* bytes,
                      std::size_t size, std::uint64_t& at) {
  at = 0;
  if (!file.regular) return left_by(write_all(file.handle, bytes, size), size);
  const bool turn = take_turn(file);
  const sigset_t held = held_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  const Appended appended = write_span(file, line_end, bytes, size, at);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (turn) try_turn(file.handle, F_UNLCK);
  return appended;
}

bool flush_to_disk(const AppendingFile& file) { return !file.regular || fsync(file.handle) == 0; }

bool close_appending(AppendingFile& file) {
  const bool closed = ::close(file.handle) == 0;
  file = AppendingFile{};
  return closed;
}

bool is_same_file(const AppendingFile& file, const ReadingFile& other) {
  struct stat a {};
  struct stat b {};
  return fstat(file.handle, &a) == 0 && fstat(other.handle, &b) == 0 && same_identity(a, b);
}
