// SPDX-License-Identifier: MIT
// A run fed its library in pieces (pieced_run.h) against one whole run (convert_library) of the
// same library, through the fake system: the same console, EQ file, sections and presets noted,
// for a library cut at every byte and given a byte at a time, and no read ever finds the end of
// what has come before the library's end.
#include "app/pieced_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/converter.h"
#include "preset/band_mapping.h"
#include "system/system_fake.h"

namespace {

constexpr std::size_t kNameField = 257;

const std::string kSignature = "Winamp EQ library file v1.1";

std::string record(const std::string& name, int seed) {
  std::string field = name;
  field.resize(kNameField, '\0');
  for (int entry = 0; entry < 11; ++entry) field += static_cast<char>((seed * 7 + entry * 5) % 64);
  return field;
}

std::string header() { return kSignature + "\x01\x02\x03\x04"; }

// What a run left: its console, its EQ file (and whether there is one), and what it noted.
struct Ran {
  std::string console;
  bool converted = false;
  bool target_exists = false;
  std::string target;
  std::vector<std::string> messages;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sections;
  std::vector<NotedPreset> presets;
  bool starved = false;
};

// Sets up the fake system: the library `bytes` as "Rock.eqf", and "out.eq" holding `existing`
// unless it is null.
void set_up(const std::string& bytes, const std::string* existing, bool presets_apart) {
  reset_fake_system();
  fake_system().files["Rock.eqf"] = bytes;
  if (existing != nullptr) fake_system().files["out.eq"] = *existing;
  fake_system().presets_apart = presets_apart;
}

Ran ran(bool converted) {
  const FakeSystem& system = fake_system();
  const auto target = system.files.find("out.eq");
  return {system.output,
          converted,
          target != system.files.end(),
          target == system.files.end() ? "" : target->second,
          system.messages,
          system.sections,
          system.presets,
          system.starved};
}

Ran whole_run(const std::string& bytes, const std::string* existing, bool presets_apart) {
  set_up(bytes, existing, presets_apart);
  static Console console;
  open_console(console, StandardStream::output);
  const bool converted = convert_library(console, "Rock.eqf", "out.eq");
  flush_console(console);
  return ran(converted);
}

// The run given the library's bytes up to each of `cuts`, in turn, then whole.
Ran pieced_run(const std::string& bytes, const std::string* existing, bool presets_apart,
               const std::vector<std::size_t>& cuts) {
  set_up(bytes, existing, presets_apart);
  static Console console;
  open_console(console, StandardStream::output);
  static PiecedRun pieced;
  begin_pieced(pieced, console, "Rock.eqf", "out.eq");
  bool wanted = true;
  for (const std::size_t cut : cuts) {
    fake_system().given = cut;
    if (wanted) wanted = give_pieces(pieced, cut, cut == bytes.size());
  }
  fake_system().given = kNever;
  give_pieces(pieced, bytes.size(), true);
  const bool converted = end_pieced(pieced);
  flush_console(console);
  return ran(converted);
}

void expect_same(const Ran& whole, const Ran& pieced, const std::string& what) {
  EXPECT_EQ(whole.console, pieced.console) << what;
  EXPECT_EQ(whole.converted, pieced.converted) << what;
  EXPECT_EQ(whole.target_exists, pieced.target_exists) << what;
  EXPECT_EQ(whole.target, pieced.target) << what;
  EXPECT_EQ(whole.messages, pieced.messages) << what;
  EXPECT_EQ(whole.sections, pieced.sections) << what;
  EXPECT_EQ(whole.presets, pieced.presets) << what;
  EXPECT_FALSE(pieced.starved) << what << ": a read found the end of what had come";
}

struct Library {
  const char* what;
  std::string bytes;
};

// Libraries of every shape the run meets, small enough to cut at every byte.
std::vector<Library> libraries() {
  return {
      {"three presets", header() + record("Rock", 1) + record("Pop", 2) + record("Jazz", 3)},
      {"a lone Entry1, named by its file", header() + record("Entry1", 4)},
      {"a lone Entry1 whose levels are cut short", header() + record("Entry1", 4).substr(0, 262)},
      {"two presets, the second's levels cut short",
       header() + record("Whole", 5) + record("Cut", 6).substr(0, 260)},
      {"two presets and a tail of 100 bytes",
       header() + record("Entry1", 7) + record("Two", 8) + std::string(100, 'T')},
      {"one preset and a tail of 256 bytes", header() + record("One", 9) + std::string(256, 'T')},
      {"the header alone", header()},
      {"28 bytes that begin with the signature", kSignature + "x"},
      {"no library", "Some notes, not presets. " + std::string(400, 'n')},
      {"empty", ""},
  };
}

const std::string kUnended = "[Mine]\r\nPreAmp=31";

TEST(PiecedRun, CutAtEveryByteAsTheWholeRun) {
  for (const Library& library : libraries()) {
    for (const std::string* existing : {static_cast<const std::string*>(nullptr), &kUnended}) {
      for (const bool apart : {false, true}) {
        const Ran whole = whole_run(library.bytes, existing, apart);
        for (std::size_t cut = 0; cut <= library.bytes.size(); ++cut) {
          const std::string what = std::string(library.what) + ", cut at " + std::to_string(cut) +
                                   (existing ? ", into an unended EQ file" : "") +
                                   (apart ? ", the presets' lines apart" : "");
          expect_same(whole, pieced_run(library.bytes, existing, apart, {cut}), what);
        }
      }
    }
  }
}

TEST(PiecedRun, ByteAfterByteAsTheWholeRun) {
  for (const Library& library : libraries()) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut <= library.bytes.size(); ++cut) cuts.push_back(cut);
    const Ran whole = whole_run(library.bytes, &kUnended, false);
    expect_same(whole, pieced_run(library.bytes, &kUnended, false, cuts), library.what);
  }
}

// A run whose presets' lines are made apart prints everything else of the whole run's report,
// the presets' lines left out where they stood; and notes each preset as the whole run reports it,
// with the gains its section holds.
TEST(PiecedRun, ThePresetsLinesLeftOutWhereTheyStood) {
  const std::string bytes =
      header() + record("Rock", 1) + record("Pop", 2) + record("Cut", 3).substr(0, 262);
  const Ran printed = whole_run(bytes, nullptr, false);
  const Ran apart = pieced_run(bytes, nullptr, true, {300, 600});
  ASSERT_EQ(2u, apart.presets.size());
  EXPECT_EQ("Rock", apart.presets[0].name);
  EXPECT_EQ("Pop", apart.presets[1].name);
  for (const NotedPreset& preset : apart.presets) {
    EXPECT_EQ(map_bands(preset.levels), preset.gains)
        << preset.name << ": the gains of its section";
  }
  const std::size_t first = printed.console.find("\nImporting preset \"Rock\"");
  const std::size_t cut = printed.console.find("\nImporting preset \"Cut\"");
  ASSERT_NE(std::string::npos, first);
  ASSERT_NE(std::string::npos, cut);
  EXPECT_EQ(printed.console.substr(0, first) + printed.console.substr(cut), apart.console);
  EXPECT_EQ(printed.target, apart.target) << "the sections are the same";
}

}  // namespace
