// SPDX-License-Identifier: MIT
#include "app/console.h"

#include <algorithm>

#include "system/runner.h"

namespace {

constexpr std::string_view kPlaceholder = "%s";
constexpr char kShownForControl = '?';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kUtf8C1Lead = 0xC2;
constexpr char kLineFeed = '\n';  // U+0080..U+009F are C2 80..C2 9F in UTF-8
// Names and paths are shown a piece at a time, so that a path of any length fits the buffer.
constexpr std::size_t kShownPiece = 4096;

bool is_c0_or_delete(unsigned char byte) { return byte < kFirstPrintable || byte == kDelete; }
bool is_c1(unsigned char byte) { return byte >= kFirstC1 && byte <= kLastC1; }

unsigned char byte_at(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// Takes what a write to the stream did: the bytes taken, and a failure that ends its writes.
void count_written(Console& console, StandardWrite written, std::size_t taken) {
  console.failed = written != StandardWrite::written;
  console.reader_gone = written == StandardWrite::reader_gone;
  console.delivered += taken;
}

// A console that takes text gets each name or path whole, after what the buffer holds; what it
// took of one that failed is not known, and counts as nothing, so that a message it held is said
// again rather than lost.
void write_whole(Console& console, std::string_view text, Shown kind) {
  flush_console(console);
  if (console.failed || text.empty()) return;
  const StandardWrite written = write_shown(console.stream, text, kind);
  count_written(console, written, written == StandardWrite::written ? text.size() : 0);
}

// Text shown as it is that holds a line feed goes apart, after what the buffer holds: the line
// feed is a byte of a name, which a platform that ends the lines of the stream its own way
// (Windows, in CR LF) must not end.
void write_as_it_is(Console& console, std::string_view text) {
  flush_console(console);
  if (console.failed) return;
  std::size_t taken = 0;
  const StandardWrite written = write_verbatim(console.stream, text.data(), text.size(), taken);
  count_written(console, written, taken);
}

}  // namespace

bool is_shown_apart(const Console& console, std::string_view text) {
  return console.display == Display::console_text ||
         (console.display == Display::plain && text.find(kLineFeed) != std::string_view::npos);
}

void print_shown(Console& console, std::string_view text, Shown kind) {
  if (console.display == Display::console_text) {
    write_whole(console, text, kind);
    return;
  }
  if (is_shown_apart(console, text)) {
    write_as_it_is(console, text);
    return;
  }
  while (!text.empty()) {
    std::size_t piece = std::min(text.size(), kShownPiece);
    // A UTF-8 C1 control stays in one piece, to be seen whole.
    if (piece < text.size() && byte_at(text, piece - 1) == kUtf8C1Lead) --piece;
    commit(console, put_shown(reserve(console, piece), {text.data(), piece}, console.display));
    text.remove_prefix(piece);
  }
}

namespace {

// Prints a message whole; `path` is null for one without a path.
void print_pieces(Console& console, std::string_view start, const char* path,
                  std::string_view end) {
  print(console, start);
  if (path != nullptr) print_shown(console, path, Shown::path);
  print(console, end);
}

void remember(Console& console, const PrintedMessage& printed) {
  if (console.messages == console.message.size()) {
    std::move(console.message.begin() + 1, console.message.end(), console.message.begin());
    --console.messages;
  }
  console.message[console.messages++] = printed;
}

}  // namespace

void open_console(Console& console, StandardStream stream) {
  console.stream = stream;
  console.display = display_of(stream);
  console.failed = false;
  console.reader_gone = false;
  console.delivered = 0;
  console.used = 0;
  console.messages = 0;
}

void print(Console& console, std::string_view text) {
  commit(console, std::copy(text.begin(), text.end(), reserve(console, text.size())));
}

void print_message(Console& console, std::string_view message, const char* path) {
  const std::size_t at = message.find(kPlaceholder);
  const bool has_path = at != std::string_view::npos && path != nullptr;
  // Views made by hand: substr checks its range and would bring the C++ runtime's exceptions in.
  const std::string_view start = has_path ? std::string_view(message.data(), at) : message;
  const std::size_t after = at + kPlaceholder.size();
  const std::string_view end =
      has_path ? std::string_view(message.data() + after, message.size() - after) : "";
  print_pieces(console, start, has_path ? path : nullptr, end);
  note_message(console.stream, start, has_path ? path : "", end);
  remember(console, {start, has_path ? path : nullptr, end, console.delivered + console.used});
}

bool close_consoles(Console& output, Console& error, bool error_may_be_written) {
  const bool printed = flush_console(output);
  if (!printed && !output.reader_gone && error_may_be_written) {
    // A message that ends past what the stream took was lost, whole or in part.
    for (std::size_t k = 0; k < output.messages; ++k) {
      const PrintedMessage& lost = output.message[k];
      if (lost.ends_at > output.delivered) print_pieces(error, lost.start, lost.path, lost.end);
    }
    print(error, kReportNotWritten);
  }
  return flush_console(error) && printed;
}

char* reserve(Console& console, std::size_t size) {
  if (console.buffer.size() - console.used < size) flush_console(console);
  return console.buffer.data() + console.used;
}

void commit(Console& console, const char* end) {
  console.used = static_cast<std::size_t>(end - console.buffer.data());
}

bool flush_console(Console& console) {
  if (console.used > 0 && !console.failed) {
    std::size_t taken = 0;
    const StandardWrite written =
        write_standard(console.stream, console.buffer.data(), console.used, taken);
    count_written(console, written, taken);
  }
  console.used = 0;
  return !console.failed;
}

char* put_shown(char* out, std::string_view text, Display display) {
  if (display == Display::plain) return std::copy(text.begin(), text.end(), out);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = byte_at(text, at);
    const bool c1 =
        display == Display::terminal_utf8
            ? byte == kUtf8C1Lead && at + 1 < text.size() && is_c1(byte_at(text, at + 1))
            : is_c1(byte);
    if (c1 && display == Display::terminal_utf8) ++at;  // the pair is one character
    *out++ = is_c0_or_delete(byte) || c1 ? kShownForControl : static_cast<char>(byte);
  }
  return out;
}
