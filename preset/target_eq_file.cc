#include "preset/target_eq_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "preset/text.h"

namespace {

constexpr int kCreateMode = 0666;  // narrowed by the user's umask, as for any new file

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

constexpr std::size_t kByteValues = 256;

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

constexpr std::array<TextSlot, kByteValues> values() {
  std::array<TextSlot, kByteValues> ends{};
  for (std::size_t byte = 0; byte < kByteValues; ++byte) {
    const auto gain = static_cast<std::int8_t>(byte);
    ends[byte] = make_slot([&](char* out) { return put_text(put_decimal(out, gain), kLineEnd); });
  }
  return ends;
}

constexpr auto kBandKeys = band_keys();
constexpr TextSlot kPreampKeySlot =
    make_slot([](char* out) { return put_text(put_text(out, kPreampKey), "="); });
constexpr auto kValues = values();

const TextSlot& value_of(std::int8_t gain) { return kValues[static_cast<std::uint8_t>(gain)]; }

char* cursor(TargetStream& target) { return target.buffer.data() + target.used; }

void advance_to(TargetStream& target, const char* end) {
  target.used = static_cast<std::size_t>(end - target.buffer.data());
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
  char* out = cursor(target);
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    if (gains[band] != 0) out = put_slot(put_slot(out, kBandKeys[band]), value_of(gains[band]));
  }
  out = put_slot(put_slot(out, kPreampKeySlot), value_of(gains[kPreampGain]));
  advance_to(target, put_text(out, kSectionEnd));
}

bool close_target(TargetStream& target) {
  const bool written = write_out(target);
  const bool closed = ::close(target.handle) == 0;
  target.handle = -1;
  return written && closed;
}
