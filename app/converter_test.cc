// SPDX-License-Identifier: MIT
// The whole run (convert_library) through a system that fails on demand (system_fake.cc): each
// row injects one fault and checks the exact console, the result and the bytes of the EQ file.
#include "app/converter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/console.h"
#include "system/system_fake.h"

namespace {

constexpr std::size_t kHeader = 31;
constexpr std::size_t kNameField = 257;
constexpr std::size_t kRecord = 268;
constexpr int kPresets = 1000;  // long names: their sections take four writes of 64 KiB

const char* const kWinampLabels[] = {" 60 Hz", "170 Hz", "310 Hz", "600 Hz", " 1 kHz", " 3 kHz",
                                     " 6 kHz", "12 kHz", "14 kHz", "16 kHz", "Preamp"};
const char* const kTargetLabels[] = {"  50 Hz", " 130 Hz", " 220 Hz", " 300 Hz", " 430 Hz",
                                     " 600 Hz", " 820 Hz", "1.2 kHz", "1.7 kHz", "2.4 kHz",
                                     "3.3 kHz", "4.7 kHz", "6.7 kHz", "9.4 kHz", " 13 kHz",
                                     " 19 kHz", " Preamp"};

// Every preset is flat (all levels 31: 0 dB everywhere), under a long name of its own.
std::string name_of(int k) { return "Preset " + std::to_string(k) + std::string(200, '.'); }

const std::string kHeaderBytes = "Winamp EQ library file v1.1" + std::string(4, '\0');

std::string library(int presets, const std::string& tail = "") {
  std::string bytes = kHeaderBytes;
  for (int k = 0; k < presets; ++k) {
    std::string field = name_of(k);
    field.resize(kNameField, '\0');
    bytes += field + std::string(11, '\x1F');
  }
  return bytes + tail;
}

std::string heading(const std::string& name) {
  return "\nImporting preset \"" + name + "\" ...\n\n";
}

std::string report(const std::string& name) {
  std::string text = heading(name) + "  Winamp2 equalizer:\n";
  for (const char* label : kWinampLabels) text += std::string("   ") + label + ": 0 dB (31)\n";
  text += "\n  Quelmar conversion:\n";
  for (const char* label : kTargetLabels) text += std::string("   ") + label + ": 0 dB\n";
  return text;
}

std::string report(int k) { return report(name_of(k)); }

std::string section(const std::string& name) {
  return "[" + name + "]\r\nPreAmp=0\r\nDefault=1\r\n\r\n";
}

std::string section(int k) { return section(name_of(k)); }

std::string reports(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += report(k);
  return text;
}

std::string sections(int count) {
  std::string bytes;
  for (int k = 0; k < count; ++k) bytes += section(k);
  return bytes;
}

const std::string kExisting = "[Mine]\r\nBand1=3\r\nPreAmp=0\r\nDefault=1\r\n\r\n";
const std::string kCannotWrite = "ERROR: could not write \"out.eq\"\n";

struct Outcome {
  bool converted = false;  // what the program's exit status says
  std::string output;
  std::string error;
  std::string target;
  bool target_exists = false;
};

// Converts lib.eqf into out.eq as the program does, after `faults`.
Outcome convert(const std::string& library_bytes, const FakeFaults& faults,
                const std::string* existing = &kExisting, bool with_library = true) {
  reset_fake_system();
  FakeSystem& system = fake_system();
  if (with_library) system.files["lib.eqf"] = library_bytes;
  if (existing != nullptr) system.files["out.eq"] = *existing;
  system.faults = faults;
  static Console output;
  static Console error;
  open_console(output, StandardStream::output);
  open_console(error, StandardStream::error);
  const bool error_is_a_file = !faults.error_is_file.empty();
  bool converted = !standard_output_refused(error, "lib.eqf", "out.eq") &&
                   !standard_error_refused(output, "lib.eqf", "out.eq") &&
                   convert_library(output, "lib.eqf", "out.eq");
  converted = close_consoles(output, error, !error_is_a_file) && converted;
  const bool target_exists = system.files.count("out.eq") != 0;
  return {converted, system.output, system.error, target_exists ? system.files["out.eq"] : "",
          target_exists};
}

// Converts as the program does when the library is missing.
Outcome convert_without_library(const FakeFaults& faults) {
  return convert("", faults, &kExisting, false);
}

// The number of presets a console reports, whole or cut short.
int headings(const std::string& console) {
  int count = 0;
  for (std::size_t at = console.find("\nImporting"); at != std::string::npos;
       at = console.find("\nImporting", at + 1)) {
    ++count;
  }
  return count;
}

// How many whole sections of the first presets `bytes` begins with.
int whole_sections(const std::string& bytes) {
  int count = 0;
  for (std::size_t at = 0; bytes.compare(at, section(count).size(), section(count)) == 0;) {
    at += section(count++).size();
  }
  return count;
}

TEST(ConverterFaults, WithoutAFaultEveryPresetArrives) {
  const Outcome result = convert(library(kPresets), {});
  EXPECT_TRUE(result.converted);
  EXPECT_EQ(reports(kPresets), result.output);
  EXPECT_EQ("", result.error);
  EXPECT_EQ(kExisting + sections(kPresets), result.target);
}

// The places noted, as the sections of the EQ file they say they are: each the bytes from its
// begin to its end, in the order noted.
std::vector<std::string> noted_sections(const std::string& target) {
  std::vector<std::string> noted;
  for (const auto& [begin, end] : fake_system().sections) {
    EXPECT_LE(begin, end);
    EXPECT_LE(end, target.size());
    noted.push_back(
        target.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
  }
  return noted;
}

std::vector<std::string> section_list(int count) {
  std::vector<std::string> list;
  for (int k = 0; k < count; ++k) list.push_back(section(k));
  return list;
}

// The browser edition offers a choice of presets as pieces of the EQ file: every section is
// noted where it is, after what the file held, across the four writes of the run.
TEST(ConverterFaults, EverySectionIsNotedWhereItIs) {
  const Outcome result = convert(library(kPresets), {});
  EXPECT_EQ(section_list(kPresets), noted_sections(result.target));
  ASSERT_FALSE(fake_system().sections.empty());
  EXPECT_EQ(kExisting.size(), fake_system().sections.front().first);
  for (std::size_t k = 1; k < fake_system().sections.size(); ++k) {
    EXPECT_EQ(fake_system().sections[k - 1].second, fake_system().sections[k].first) << k;
  }
}

// An EQ file whose last line has no line end gets one CR LF before the first section, so that
// the section's header is a line of its own; only when a section is written, and only once.
TEST(ConverterFaults, AnUnendedLastLineIsEndedBeforeTheFirstSection) {
  struct Case {
    const char* what;
    std::string existing;
    std::string lead;  // what comes between the old content and the first section
  };
  const Case cases[] = {
      {"ends in a value", "[Mine]\r\nPreAmp=31", "\r\n"},
      {"ends in CR alone", "[Mine]\r\nPreAmp=31\r", "\r\n"},
      {"ends in a lone section header", "[Mine]", "\r\n"},
      {"one byte, unended", "x", "\r\n"},
      {"empty", "", ""},
      {"ends in LF alone", "[Mine]\nPreAmp=31\n", ""},
      {"ends in CR LF", kExisting, ""},
  };
  for (const Case& c : cases) {
    for (const int presets : {0, 3}) {
      const std::string what = std::string(c.what) + ", " + std::to_string(presets) + " presets";
      const Outcome result = convert(library(presets), {}, &c.existing);
      EXPECT_TRUE(result.converted) << what;
      const std::string expected =
          presets == 0 ? c.existing : c.existing + c.lead + sections(presets);
      EXPECT_EQ(expected, result.target) << what;
      EXPECT_EQ(section_list(presets), noted_sections(result.target)) << what;
    }
  }
}

TEST(ConverterFaults, ReadErrors) {
  const std::string read_error = "ERROR: could not read \"lib.eqf\"\n";
  struct Case {
    const char* where;
    std::size_t offset;
    std::string output;
    int converted;  // presets whose sections reach the EQ file
  };
  const Case cases[] = {
      {"in the header", 10, read_error, -1},  // no EQ file is opened, so none is made
      {"at the first name", kHeader, read_error, 0},
      {"at the first levels", kHeader + kNameField, heading(name_of(0)) + read_error, 0},
      {"at the third name", kHeader + 2 * kRecord, reports(2) + read_error, 2},
      {"at the 400th levels", kHeader + 399 * kRecord + kNameField,
       reports(399) + heading(name_of(399)) + read_error, 399},
  };
  for (const Case& c : cases) {
    FakeFaults faults;
    faults.read_fails_at = c.offset;
    const Outcome result = convert(library(kPresets), faults, nullptr);
    EXPECT_FALSE(result.converted) << c.where;
    EXPECT_EQ(c.output, result.output) << c.where;
    EXPECT_EQ(c.converted >= 0, result.target_exists) << c.where;
    EXPECT_EQ(c.converted >= 0 ? sections(c.converted) : "", result.target) << c.where;
  }
}

// A failed write stops the run at once, with one error line, the last; the EQ file keeps whole
// sections only, unless the write could not be undone, which the message then says. The fourth
// write is the last, when the EQ file is closed.
TEST(ConverterFaults, FailedAppends) {
  const std::string all = sections(kPresets);
  for (std::size_t span = 0; span < 4; ++span) {
    for (const bool leaves_part : {false, true}) {
      FakeFaults faults;
      faults.failing_append = span;
      faults.failing_append_leaves_part = leaves_part;
      const Outcome result = convert(library(kPresets), faults);
      const std::string what = "write " + std::to_string(span) + (leaves_part ? ", part left" : "");
      EXPECT_FALSE(result.converted) << what;
      const int reported = headings(result.output);
      const std::string message =
          leaves_part ? "ERROR: could not write \"out.eq\", and a section cut short remains in it\n"
                      : kCannotWrite;
      EXPECT_EQ(reports(reported) + message, result.output) << what;
      EXPECT_EQ(span == 3, reported == kPresets) << what << ": the run went on after the write";
      ASSERT_EQ(0u, result.target.compare(0, kExisting.size(), kExisting)) << what;
      const std::string appended = result.target.substr(kExisting.size());
      EXPECT_EQ(0u, all.compare(0, appended.size(), appended)) << what << ": not the sections";
      const bool at_a_boundary = sections(whole_sections(appended)) == appended;
      EXPECT_NE(leaves_part, at_a_boundary) << what;
      if (!leaves_part && span == 0) {
        EXPECT_EQ("", appended) << what;
      }
      EXPECT_LT(whole_sections(appended), reported) << what;
      // Only the sections of writes that succeeded are noted: none of the write that failed,
      // even where part of it stays in the file.
      const std::vector<std::string> noted = noted_sections(result.target);
      EXPECT_EQ(section_list(static_cast<int>(noted.size())), noted) << what;
      if (leaves_part) {
        EXPECT_LT(noted.size(), static_cast<std::size_t>(whole_sections(appended))) << what;
      } else {
        EXPECT_EQ(static_cast<std::size_t>(whole_sections(appended)), noted.size()) << what;
      }
    }
  }
}

// A first write that fails and leaves part of itself in an EQ file whose last line had no line
// end: the part begins with that line end, as the whole write would have, and the message says
// that part of a section remains.
TEST(ConverterFaults, AFailedFirstAppendLeavesItsLineEndWithItsPart) {
  const std::string unended = "[Mine]\r\nPreAmp=31";
  FakeFaults faults;
  faults.failing_append = 0;
  faults.failing_append_leaves_part = true;
  const Outcome result = convert(library(kPresets), faults, &unended);
  EXPECT_FALSE(result.converted);
  EXPECT_EQ("ERROR: could not write \"out.eq\", and a section cut short remains in it\n",
            result.output.substr(result.output.rfind("ERROR: ")));
  const std::string lead = unended + "\r\n";
  ASSERT_EQ(0u, result.target.compare(0, lead.size(), lead)) << "the line end comes first";
  const std::string part = result.target.substr(lead.size());
  EXPECT_FALSE(part.empty());
  EXPECT_EQ(0u, sections(kPresets).compare(0, part.size(), part)) << "then the sections' start";
}

TEST(ConverterFaults, FailedFlushOrClose) {
  for (const bool flush : {true, false}) {
    FakeFaults faults;
    (flush ? faults.flush_fails : faults.close_fails) = true;
    for (const std::string* existing : {&kExisting, static_cast<const std::string*>(nullptr)}) {
      const Outcome result = convert(library(3), faults, existing);
      EXPECT_FALSE(result.converted);
      EXPECT_EQ(reports(3) + kCannotWrite, result.output) << (flush ? "flush" : "close");
      EXPECT_EQ((existing ? kExisting : "") + sections(3), result.target);
    }
  }
}

// Standard output that fails stops the report, not the conversion. Standard error then says so,
// after every message that standard output could not take, unless a reader that went away
// ended it, or standard error is one of the files.
TEST(ConverterFaults, StandardOutputFails) {
  const std::string lost = "ERROR: could not write the report to standard output\n";
  const std::string short_levels =
      "ERROR: could not read frequency bands. the file \"lib.eqf\" seems to be an invalid "
      "Winamp2 equalizer file\n";
  std::string cut = name_of(kPresets);
  cut.resize(kNameField + 4, '\0');
  struct Case {
    const char* what;
    std::string library;  // "": none
    std::size_t takes;    // bytes standard output takes
    bool reader_gone;
    std::string error_is;
    std::string error;
    int sections;
  };
  const Case cases[] = {
      {"midway", library(kPresets), 100'000, false, "", lost, kPresets},
      {"midway, reader gone", library(kPresets), 100'000, true, "", "", kPresets},
      {"at once, no library", "", 0, false, "", "ERROR: could not open file \"lib.eqf\"\n" + lost,
       -1},
      {"at once, no library, reader gone", "", 0, true, "", "", -1},
      {"before a cut-short preset", library(kPresets, cut), 100'000, false, "", short_levels + lost,
       kPresets},
      {"after the message of a cut-short preset, which got out, and before a failed write",
       library(2, cut), reports(2).size() + heading(name_of(kPresets)).size() + short_levels.size(),
       false, "", kCannotWrite + lost, 0},
      {"standard error is the EQ file", library(3), 0, false, "out.eq", "", 0},
  };
  for (const Case& c : cases) {
    FakeFaults faults;
    faults.output_fails_after = c.takes;
    faults.output_reader_gone = c.reader_gone;
    faults.error_is_file = c.error_is;
    if (c.sections == 0 && c.error_is.empty()) faults.failing_append = 0;
    const Outcome result =
        c.library.empty() ? convert_without_library(faults) : convert(c.library, faults);
    EXPECT_FALSE(result.converted) << c.what;
    EXPECT_EQ(c.error, result.error) << c.what;
    EXPECT_EQ(c.sections >= 0 ? kExisting + sections(c.sections) : kExisting, result.target)
        << c.what;
  }
}

// A Windows console takes names and paths as text: each goes to it whole (a path of any length
// too), apart from the fixed text around it, and what it took counts in the report's bytes, so
// that a message it lost is said again on standard error.
TEST(ConverterFaults, NamesAndPathsGoWholeToAConsoleThatTakesText) {
  FakeFaults faults;
  faults.console_text = true;
  const std::string library_bytes = library(2);
  const Outcome converted = convert(library_bytes, faults);
  const std::string name_0 = "<name:" + name_of(0) + ">";
  EXPECT_NE(std::string::npos,
            converted.output.find("\nImporting preset \"" + name_0 + "\" ...\n"));
  EXPECT_NE(std::string::npos, converted.output.find("<name:" + name_of(1) + ">"));
  EXPECT_EQ(kExisting + sections(2), converted.target);
  // A missing library's path of 5,000 bytes, shown whole; the console fails within the message.
  const std::string path(5000, 'p');
  faults.output_fails_after = 10;
  reset_fake_system();
  fake_system().faults = faults;
  static Console output;
  static Console error;
  open_console(output, StandardStream::output);
  open_console(error, StandardStream::error);
  EXPECT_FALSE(convert_library(output, path.c_str(), "out.eq"));
  close_consoles(output, error, true);
  EXPECT_EQ("ERROR: could not open file \"" + path + "\"\n" + std::string(kReportNotWritten),
            fake_system().error);
  faults.output_fails_after = kNever;
  reset_fake_system();
  fake_system().faults = faults;
  open_console(output, StandardStream::output);
  EXPECT_FALSE(convert_library(output, path.c_str(), "out.eq"));
  flush_console(output);
  EXPECT_EQ("ERROR: could not open file \"<path:" + path + ">\"\n", fake_system().output);
}

TEST(ConverterFaults, RefusedTargets) {
  const std::string other_library = library(1);
  struct Case {
    const char* what;
    bool start_unreadable;
    std::string existing;
    std::string output;
  };
  const Case cases[] = {
      {"start cannot be read", true, kExisting, "ERROR: could not read \"out.eq\"\n"},
      {"another library", false, other_library,
       "ERROR: \"out.eq\" is a Winamp2 equalizer file, not an EQ file\n"},
  };
  for (const Case& c : cases) {
    FakeFaults faults;
    faults.start_unreadable = c.start_unreadable;
    const Outcome result = convert(library(3), faults, &c.existing);
    EXPECT_FALSE(result.converted) << c.what;
    EXPECT_EQ(c.output, result.output) << c.what;
    EXPECT_EQ(c.existing, result.target) << c.what;
  }
}

// Standard output or error that is one of the files: refused before a byte is written.
TEST(ConverterFaults, StandardStreamsThatAreTheFiles) {
  struct Case {
    const char* output_is;
    const char* error_is;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {"out.eq", "", "", "ERROR: standard output is the file \"out.eq\"\n"},
      {"lib.eqf", "", "", "ERROR: standard output is the file \"lib.eqf\"\n"},
      {"", "out.eq", "ERROR: standard error is the file \"out.eq\"\n", ""},
      {"out.eq", "out.eq", "", ""},  // >> out.eq 2>&1: not even the refusal
      {"lib.eqf", "out.eq", "", ""},
  };
  for (const Case& c : cases) {
    FakeFaults faults;
    faults.output_is_file = c.output_is;
    faults.error_is_file = c.error_is;
    const Outcome result = convert(library(3), faults);
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(c.output, result.output) << c.output_is << " " << c.error_is;
    EXPECT_EQ(c.error, result.error) << c.output_is << " " << c.error_is;
    EXPECT_EQ(kExisting, result.target);
  }
}

// Each message is noted whole, once, apart from the report, whatever its path holds: the browser
// edition shows these and never looks for messages in the printed text.
TEST(ConverterFaults, MessagesAreNotedWhole) {
  const std::string path = "lib\nERROR: \"x\".eqf";
  reset_fake_system();
  static Console output;
  open_console(output, StandardStream::output);
  EXPECT_FALSE(convert_library(output, path.c_str(), "out.eq"));
  EXPECT_EQ(std::vector<std::string>{"ERROR: could not open file \"" + path + "\"\n"},
            fake_system().messages);
  reset_fake_system();
  fake_system().files[path] = library(2, std::string(kNameField + 3, 'C'));
  open_console(output, StandardStream::output);
  EXPECT_FALSE(convert_library(output, path.c_str(), "out.eq"));
  EXPECT_EQ(std::vector<std::string>{"ERROR: could not read frequency bands. the file \"" + path +
                                     "\" seems to be an invalid Winamp2 equalizer file\n"},
            fake_system().messages);
}

TEST(ConverterFaults, LastPresetCutShort) {
  std::string tail = name_of(3);
  tail.resize(kNameField, '\0');
  const Outcome result = convert(library(3, tail + "\x1F\x1F"), {});
  EXPECT_FALSE(result.converted);
  EXPECT_EQ(reports(3) + heading(name_of(3)) +
                "ERROR: could not read frequency bands. the file \"lib.eqf\" seems to be an "
                "invalid Winamp2 equalizer file\n",
            result.output);
  EXPECT_EQ(kExisting + sections(3), result.target);
}

// Winamp2 saves a single preset to a file of its own under the name "Entry1": the library's only
// preset of that name takes the file's name. Finding that no further preset follows reads ahead,
// which must leave every byte after it to be read as before, also where reads come in pieces.
TEST(ConverterFaults, TheOnlyPresetNamedEntry1TakesTheFileName) {
  std::string entry1 = "Entry1";
  entry1.resize(kNameField, '\0');
  entry1 += std::string(11, '\x1F');
  const std::string long_name(300, 'n');
  struct Case {
    const char* what;
    std::string path;
    std::string records;  // after the header
    std::vector<std::string> names;
    bool saved = true;  // false: a pipe or standard input, which has no name of the user's
  };
  const Case cases[] = {
      {"folders", "a.b/presets/Rock.eqf", entry1, {"Rock"}},
      {"a file name past 256 bytes", "x/" + long_name + ".eqf", entry1, {long_name.substr(0, 256)}},
      {"two presets", "Rock.eqf", entry1 + entry1, {"Entry1", "Entry1"}},
      {"a stray tail", "Rock.eqf", entry1 + std::string(kNameField - 1, 'T'), {"Rock"}},
      {"not a saved file", "/dev/stdin", entry1, {"Entry1"}, false},
  };
  static Console output;
  for (const std::size_t piece : {kNever, std::size_t{1}, std::size_t{100}, std::size_t{299}}) {
    for (const Case& c : cases) {
      reset_fake_system();
      FakeSystem& system = fake_system();
      system.files[c.path] = kHeaderBytes + c.records;
      system.faults.most_per_read = piece;
      if (!c.saved) system.faults.unsaved_file = c.path;
      open_console(output, StandardStream::output);
      EXPECT_TRUE(convert_library(output, c.path.c_str(), "out.eq")) << c.what;
      flush_console(output);
      std::string console;
      std::string target;
      for (const std::string& name : c.names) {
        console += report(name);
        target += section(name);
      }
      EXPECT_EQ(console, system.output) << c.what << ", reads of " << piece;
      EXPECT_EQ(target, system.files["out.eq"]) << c.what << ", reads of " << piece;
    }
  }
  // A read that fails after the preset leaves it unknown whether another follows: it keeps its
  // name.
  FakeFaults faults;
  faults.read_fails_at = kHeader + kRecord + 10;
  reset_fake_system();
  fake_system().files["Rock.eqf"] = kHeaderBytes + entry1 + entry1;
  fake_system().faults = faults;
  open_console(output, StandardStream::output);
  EXPECT_FALSE(convert_library(output, "Rock.eqf", "out.eq"));
  flush_console(output);
  EXPECT_EQ(report("Entry1") + "ERROR: could not read \"Rock.eqf\"\n", fake_system().output);
  EXPECT_EQ(section("Entry1"), fake_system().files["out.eq"]);
}

}  // namespace
