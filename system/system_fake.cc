// SPDX-License-Identifier: MIT
// The system layer for tests: files in memory and faults on demand (see system_fake.h).

#include "system/system_fake.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// Stands in for the operating system and for what runs the program, so that tests can run without
// either. Each file's contents are a string held under its path in the one FakeSystem object,
// beside the faults a test sets and the records it reads back. Opening a file adds an entry to a
// table, and the handle is that entry's number; reads move the entry's position, while appends go
// to the end of the string. Closing leaves the entry in place, so numbers are not reused until
// reset_fake_system empties the table.
struct OpenFile {
  std::string path;
  std::size_t position = 0;  // of a file being read
};

std::vector<OpenFile>& open_files() {
  static std::vector<OpenFile> files;
  return files;
}

// A handle is the number of an open file, from 1, whatever type the system gives handles.
template <typename Number, typename Handle>
Number convert(Handle value) {
  // FileHandle is a pointer on Windows and an int elsewhere. Only reinterpret_cast turns a pointer
  // into a number or back, and it cannot convert int to std::size_t, so each case needs its own
  // cast.
  if constexpr (std::is_pointer_v<Number> || std::is_pointer_v<Handle>) {
    return reinterpret_cast<Number>(value);
  } else {
    return static_cast<Number>(value);
  }
}

// Handle 1 is entry 0. The handle must come from opened() since the last reset: a cleared handle,
// 0, has no entry.
OpenFile& open_file(FileHandle handle) { return open_files()[convert<std::size_t>(handle) - 1]; }

FileHandle opened(const std::string& path) {
  open_files().push_back({path, 0});
  return convert<FileHandle>(open_files().size());
}

std::string& contents(FileHandle handle) { return fake_system().files[open_file(handle).path]; }

// Keeps up to `limit` bytes in all of `kept`; true when every byte was kept.
bool keep(std::string& kept, const char* bytes, std::size_t size, std::size_t limit) {
  // The test keeps the unsigned subtraction from wrapping once `kept` is past the limit. With a
  // limit of 10 and 8 bytes kept, a write of 5 keeps 2 and gives false.
  const std::size_t room = limit > kept.size() ? limit - kept.size() : 0;
  kept.append(bytes, std::min(size, room));
  return size <= room;
}

}  // namespace

FakeSystem& fake_system() {
  static FakeSystem system;
  return system;
}

void reset_fake_system() {
  fake_system() = FakeSystem{};
  // Numbering starts again at 1, so a handle from before the reset must not be used after it.
  open_files().clear();
}

bool prepare_process() { return true; }

void use_double_precision() {}

char** command_line_paths(int& /*argc*/, char** argv) { return argv; }

std::string_view file_name_of(const char* path) {
  const std::string_view whole(path);
  return whole.substr(whole.rfind('/') + 1);  // npos + 1 is 0: the whole path
}

// Bytes as they are, cut at `room` whatever they hold.
std::size_t to_preset_charset(std::string_view text, char* out, std::size_t room) {
  return text.copy(out, room);
}

Display display_of(StandardStream stream) {
  const bool text = stream == StandardStream::output && fake_system().faults.console_text;
  return text ? Display::console_text : Display::plain;
}

// A console that takes text keeps each name and path as "<name:...>" or "<path:...>", so that a
// test sees what went to it as text, and whole.
StandardWrite write_shown(StandardStream stream, std::string_view text, Shown kind) {
  const std::string shown =
      std::string(kind == Shown::name ? "<name:" : "<path:") + std::string(text) + ">";
  std::size_t taken = 0;
  // Going through write_standard makes the markers count towards output_fails_after: the name "ab"
  // takes 9 bytes of it.
  return write_standard(stream, shown.data(), shown.size(), taken);
}

StandardWrite write_standard(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  FakeSystem& system = fake_system();
  std::string& kept = stream == StandardStream::error ? system.error : system.output;
  const std::size_t before = kept.size();
  // The limit covers all the output kept so far, not one write, and does not apply to the error
  // stream.
  const bool whole =
      keep(kept, bytes, size,
           stream == StandardStream::error ? kNever : system.faults.output_fails_after);
  taken = kept.size() - before;
  if (whole) return StandardWrite::written;
  return system.faults.output_reader_gone ? StandardWrite::reader_gone : StandardWrite::failed;
}

StandardWrite write_verbatim(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken) {
  return write_standard(stream, bytes, size, taken);
}

void note_message(StandardStream /*stream*/, std::string_view start, std::string_view path,
                  std::string_view end) {
  fake_system().messages.push_back(std::string(start) + std::string(path) + std::string(end));
}

void note_section(std::uint64_t begin, std::uint64_t end) {
  fake_system().sections.push_back({begin, end});
}

bool note_preset(std::string_view name, const PresetLevels& levels, const TargetGains& gains) {
  fake_system().presets.push_back({std::string(name), levels, gains});
  // The preset is recorded whichever answer the test chose for who prints its lines.
  return fake_system().presets_apart;
}

bool chosen_preset_charset(std::string_view /*text*/, char* /*out*/, std::size_t /*room*/,
                           std::size_t& /*size*/) {
  return false;
}

bool standard_stream_is_file(StandardStream stream, const char* path) {
  const FakeFaults& faults = fake_system().faults;
  return (stream == StandardStream::output ? faults.output_is_file : faults.error_is_file) == path;
}

bool console_window_closes_at_exit() { return false; }

bool open_for_reading(ReadingFile& file, const char* path) {
  // Looked up with count, because indexing by a missing path would create the file, as
  // open_appending does on purpose.
  if (fake_system().files.count(path) == 0) return false;
  file.handle = opened(path);
  return true;
}

// cppcheck-suppress constParameter ; the signature is system.h's, where real files change
bool read_file(ReadingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  OpenFile& open = open_file(file.handle);
  const std::string& data = fake_system().files[open.path];
  const std::size_t fault = fake_system().faults.read_fails_at;
  got = 0;
  // A read that starts before the fault stops at it, and the next one fails: with the fault at 6,
  // reads of 4 from a 10-byte file give 4, then 2, then false.
  if (open.position >= fault) return false;
  const std::size_t most = std::min(size, fake_system().faults.most_per_read);
  const std::size_t end = std::min({open.position + most, data.size(), fault});
  const std::size_t given = std::min(end, fake_system().given);
  // `given` caps how much of the file has arrived so far. With 4 of 10 bytes given and the
  // position at 4, the read succeeds with `got` 0, which a caller takes for the end of the file;
  // `starved` records that bytes were still to come.
  if (given <= open.position && end > open.position) fake_system().starved = true;
  // The test also prevents a wrapped count when `given` lies before the position.
  if (given > open.position) got = data.copy(bytes, given - open.position, open.position);
  open.position += got;
  return true;
}

bool regular_file_size(const ReadingFile& file, std::uint64_t& size) {
  size = fake_system().files[open_file(file.handle).path].size();
  return true;
}

bool is_saved_file(const ReadingFile& file, const char* /*path*/) {
  return open_file(file.handle).path != fake_system().faults.unsaved_file;
}

void close_reading(ReadingFile& file) { file = ReadingFile{}; }

bool open_appending(AppendingFile& file, const char* path) {
  fake_system().files[path];  // made when absent, kept when present
  file = AppendingFile{opened(path), true, true, true};
  return true;
}

bool read_file_start(const AppendingFile& file, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  if (fake_system().faults.start_unreadable) return false;
  got = contents(file.handle).copy(bytes, size);
  return true;
}

// cppcheck-suppress constParameter ; the signature is system.h's, where real files change
Appended append_whole(AppendingFile& file, std::string_view line_end, const char* bytes,
                      std::size_t size, std::uint64_t& at) {
  FakeSystem& system = fake_system();
  std::string& held = contents(file.handle);
  at = 0;
  const bool unended = !held.empty() && !ends_its_line(held.back());
  const std::string span = std::string(unended ? line_end : "") + std::string(bytes, size);
  // The count rises on every call, the failing one included, so failing_append counts from 0 and
  // only that one append fails.
  if (system.appends++ != system.faults.failing_append) {
    // Worked out before `held` grows. With 2 bytes held, a 2-byte line end and 5 bytes to append,
    // the span is 7 and `at` is 2 + 7 - 5 = 4, just past the line end.
    at = held.size() + span.size() - size;
    held += span;
    return Appended::whole;
  }
  if (!system.faults.failing_append_leaves_part) return Appended::none;
  // Half of the span, line end included, rounded down: 3 bytes of 7. `at` stays 0.
  held.append(span, 0, span.size() / 2);
  return Appended::cut_short;
}

bool flush_to_disk(const AppendingFile& /*file*/) { return !fake_system().faults.flush_fails; }

bool close_appending(AppendingFile& file) {
  // The handle is cleared even when the close is made to report a failure.
  file = AppendingFile{};
  return !fake_system().faults.close_fails;
}

bool is_same_file(const AppendingFile& file, const ReadingFile& other) {
  return open_file(file.handle).path == open_file(other.handle).path;
}
