#include "preset/target_eq_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "preset/text.h"

namespace {

constexpr int kCreateMode = 0666;  // narrowed by the user's umask, as for any new file

bool has_room_for_section(const TargetStream& target) {
  return target.buffer.size() - target.used >= kMaxSectionSize;
}

// One appending write of everything buffered. The buffer holds whole sections only, so each
// write adds whole sections at the file's end at that moment.
bool write_out(TargetStream& target) {
  const char* next = target.buffer.data();
  std::size_t left = target.used;
  target.used = 0;
  while (left > 0 && !target.failed) {
    const ssize_t written = ::write(target.handle, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      target.failed = true;
      break;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return !target.failed;
}

char* cursor(TargetStream& target) { return target.buffer.data() + target.used; }

void advance_to(TargetStream& target, const char* end) {
  target.used = static_cast<std::size_t>(end - target.buffer.data());
}

// The "=gain\r\n" that ends a band or preamp line.
char* put_value(char* out, int gain) {
  *out++ = '=';
  out = put_decimal(out, gain);
  return put_text(out, kLineEnd);
}

}  // namespace

bool open_target(TargetStream& target, const char* path) {
  target.handle = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kCreateMode);
  target.failed = false;
  target.used = 0;
  return target.handle >= 0;
}

bool write_section_header(TargetStream& target, std::string_view name) {
  if (!has_room_for_section(target) && !write_out(target)) return false;
  if (target.failed) return false;
  char* out = put_text(cursor(target), kSectionOpen);
  for (const char byte : name.substr(0, kMaxNameLength)) {
    *out++ = (byte == '\r' || byte == '\n') ? ' ' : byte;
  }
  advance_to(target, put_text(out, kSectionClose));
  return true;
}

void write_preset_body(TargetStream& target, const TargetGains& gains) {
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    if (gains[band] == 0) continue;
    char* out = put_text(cursor(target), kBandKey);
    out = put_decimal(out, static_cast<int>(band + 1));
    advance_to(target, put_value(out, gains[band]));
  }
  advance_to(target, put_value(put_text(cursor(target), kPreampKey), gains[kPreampGain]));
  advance_to(target, put_text(cursor(target), kSectionEnd));
}

bool close_target(TargetStream& target) {
  const bool written = write_out(target);
  const bool closed = ::close(target.handle) == 0;
  target.handle = -1;
  return written && closed;
}
