// SPDX-License-Identifier: MIT
#include "preset/target_eq_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A library stream on a file that is not the target, for the check that opening makes.
const LibraryStream& other_file() {
  static LibraryStream library;
  static const bool opened = [] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "trelvox_target_test_library.eqf";
    std::ofstream(path, std::ios::binary) << "not the target";
    return open_library(library, path.string().c_str());
  }();
  EXPECT_TRUE(opened);
  return library;
}

class TargetEqFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("trelvox_target_" + std::to_string(std::random_device{}()) + ".eq");
    std::filesystem::remove(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::string contents() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  void write_file(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary) << bytes;
  }

  std::string convert(std::string_view name, const TargetGains& gains) const {
    static TargetStream target;
    EXPECT_EQ(TargetOpening::opened, open_target(target, path_.string().c_str(), other_file()));
    EXPECT_TRUE(write_section_header(target, name));
    write_preset_body(target, gains);
    EXPECT_EQ(TargetEnd::written, close_target(target));
    return contents();
  }

  std::filesystem::path path_;
};

TEST_F(TargetEqFile, FlatPresetHasNoBandLines) {
  EXPECT_EQ("[Flat]\r\nPreAmp=0\r\nDefault=1\r\n\r\n", convert("Flat", TargetGains{}));
}

TEST_F(TargetEqFile, RockPresetByteForByte) {
  const TargetGains rock = {4, 3, 2, 1, 0, 0, 0, -1, -2, -2, -1, 0, 0, 2, 3, 3, -3};
  const std::string expected =
      "[Rock]\r\n"
      "Band1=4\r\nBand2=3\r\nBand3=2\r\nBand4=1\r\n"
      "Band8=-1\r\nBand9=-2\r\nBand10=-2\r\nBand11=-1\r\n"
      "Band14=2\r\nBand15=3\r\nBand16=3\r\n"
      "PreAmp=-3\r\n"
      "Default=1\r\n\r\n";
  ASSERT_EQ(140u, expected.size());
  EXPECT_EQ(expected, convert("Rock", rock));
}

TEST_F(TargetEqFile, WidestValues) {
  TargetGains gains;
  gains.fill(-30);
  gains[0] = 50;
  const std::string section = convert(std::string(kMaxNameLength, 'x'), gains);
  // 260 bytes of header, 10 + 8 * 11 + 7 * 12 of band lines, the preamp line and the end.
  EXPECT_EQ(467u, section.size());
  EXPECT_LE(section.size(), kMaxSectionSize);
  EXPECT_EQ("Band1=50\r\nBand2=-30\r\n", section.substr(260, 21));
  EXPECT_EQ("Band16=-30\r\nPreAmp=-30\r\nDefault=1\r\n\r\n", section.substr(section.size() - 37));
}

TEST_F(TargetEqFile, SectionHeaderNames) {
  struct Case {
    std::string name;
    std::string header;
  };
  const Case cases[] = {
      {"", "[]\r\n"},
      {"a]b=c", "[a]b=c]\r\n"},                    // brackets and equals signs pass unchanged
      {"Line\r\nBand1=9", "[Line  Band1=9]\r\n"},  // a line break cannot start a key line
      {"\n\r\n", "[   ]\r\n"},
      {"\xC3\xA4\x01\x7F", "[\xC3\xA4\x01\x7F]\r\n"},  // no character set is assumed
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    EXPECT_EQ(c.header + "PreAmp=0\r\nDefault=1\r\n\r\n", convert(c.name, TargetGains{}));
  }
}

// The old content stays byte for byte; a last line without its line end gets one, so that the
// new section's header starts a line (a real file, through the system's own append).
TEST_F(TargetEqFile, AppendsAfterExistingContentUnchanged) {
  struct Case {
    std::string existing;
    std::string lead;
  };
  const Case cases[] = {
      {"[Old]\r\nPreAmp=1", "\r\n"},    // no line end at the end
      {"[Old]\r\nPreAmp=1\r", "\r\n"},  // a CR alone ends no line
      {"[Old]\r\nPreAmp=1\n", ""},     {"[Old]\r\nPreAmp=1\r\n", ""}, {"", ""},
  };
  for (const Case& c : cases) {
    write_file(c.existing);
    EXPECT_EQ(c.existing + c.lead + "[New]\r\nPreAmp=0\r\nDefault=1\r\n\r\n",
              convert("New", TargetGains{}))
        << c.existing;
  }
}

TEST_F(TargetEqFile, FileHoldsOnlyWholeSectionsWhileWriting) {
  const std::string name(200, 'p');
  TargetGains gains;
  gains.fill(-7);
  const std::size_t section_size = convert(name, gains).size();
  std::filesystem::remove(path_);
  static TargetStream target;
  ASSERT_EQ(TargetOpening::opened, open_target(target, path_.string().c_str(), other_file()));
  for (int section = 0; section < 1000; ++section) {
    ASSERT_TRUE(write_section_header(target, name));
    write_preset_body(target, gains);
    EXPECT_EQ(0u, std::filesystem::file_size(path_) % section_size) << section;
  }
  EXPECT_GT(std::filesystem::file_size(path_), 0u);  // sections went out before the close
  EXPECT_EQ(TargetEnd::written, close_target(target));
  EXPECT_EQ(1000 * section_size, std::filesystem::file_size(path_));
}

// Sections of every name length, with gains that leave out a varying number of band lines, in a
// shuffled order and enough of them to fill the buffer many times: whenever the buffer goes out,
// the file must end between two sections, never inside one.
TEST_F(TargetEqFile, EveryCallLeavesTheFileAtASectionBoundary) {
  constexpr int kRounds = 12;
  std::vector<std::size_t> lengths;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t length = 0; length <= kMaxNameLength; ++length) lengths.push_back(length);
  }
  std::shuffle(lengths.begin(), lengths.end(), std::mt19937(2026));

  std::set<std::uintmax_t> boundaries = {0};
  std::uintmax_t end = 0;
  static TargetStream target;
  ASSERT_EQ(TargetOpening::opened, open_target(target, path_.string().c_str(), other_file()));
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    TargetGains gains;
    std::string body;
    for (std::size_t entry = 0; entry < kGainCount; ++entry) {
      gains[entry] = static_cast<std::int8_t>(static_cast<int>((k + entry * 3) % 7) - 3);
      const std::string value = std::to_string(gains[entry]) + "\r\n";
      if (entry < kTargetBandCount && gains[entry] != 0) {
        body += "Band" + std::to_string(entry + 1) + "=" + value;
      }
      if (entry == kPreampGain) body += "PreAmp=" + value;
    }
    end += lengths[k] + 4 + body.size() + 13;  // "[" name "]\r\n", the lines, the section end
    boundaries.insert(end);

    ASSERT_TRUE(write_section_header(target, std::string(lengths[k], 'n')));
    ASSERT_TRUE(boundaries.count(std::filesystem::file_size(path_))) << "after header " << k;
    write_preset_body(target, gains);
    ASSERT_TRUE(boundaries.count(std::filesystem::file_size(path_))) << "after body " << k;
  }
  EXPECT_GT(std::filesystem::file_size(path_), 8 * kTargetBufferSize);
  EXPECT_EQ(TargetEnd::written, close_target(target));
  EXPECT_EQ(end, std::filesystem::file_size(path_));
}

TEST(TargetEqFileFailure, WriteFailureIsReported) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "needs /dev/full, a device that is always full";
  static TargetStream target;
  ASSERT_EQ(TargetOpening::opened, open_target(target, "/dev/full", other_file()));
  bool all_written = true;
  for (int section = 0; section < 10000 && all_written; ++section) {
    all_written = write_section_header(target, "Full");
    write_preset_body(target, TargetGains{});
  }
  EXPECT_FALSE(all_written);
  EXPECT_EQ(TargetEnd::failed, close_target(target));
}

}  // namespace

namespace {

// The section names of `file`, read in pieces of `piece` bytes.
std::vector<std::string> section_names(const std::string& file, std::size_t piece) {
  std::vector<std::string> names;
  const auto found = [&](std::string_view name) { names.emplace_back(name); };
  SectionScan scan;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    scan_sections(scan, std::string_view(file).substr(at, piece), found);
  }
  finish_sections(scan, found);
  return names;
}

// The pieces one after the other (a chain of std::string + trips a false warning of GCC 12).
std::string joined(std::initializer_list<std::string> pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

TEST(SectionNames, AsReadersOfTheFileFindThem) {
  const std::string bom(kByteOrderMark);
  const std::string longest(kLongestSectionName, 'n');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"written by the program",
       "[Rock]\r\nBand1=4\r\nPreAmp=0\r\nDefault=1\r\n\r\n[Jazz]\r\n",
       {"Rock", "Jazz"}},
      {"LF line ends, no end on the last line", "[Rock]\nPreAmp=0\n[Jazz]", {"Rock", "Jazz"}},
      {"an empty name", "[]\r\n", {""}},
      {"the name runs to the last ]", "[a]b]c\r\n[x]]\r\n", {"a]b", "x]"}},
      {"; and = and blanks belong to the name", "[ ;x=1 ]\r\n", {" ;x=1 "}},
      {"bytes from 0x80 up", "[Caf\xE9 \x83\x7E]\r\n", {"Caf\xE9 \x83\x7E"}},
      {"a CR inside, a CR before LF", "[a\rb]\r\n", {"a\rb"}},
      {"no ] on the line: no section", "[Rock\r\nBand1=[2]\r\n", {}},
      {"[ not first on the line", " [Rock]\r\nx[Jazz]\r\n", {}},
      {"a byte order mark before the first line",
       joined({bom, "[Rock]\r\n[Jazz]\r\n"}),
       {"Rock", "Jazz"}},
      {"a mark before a later line is part of it", joined({"[A]\n", bom, "[B]\n"}), {"A"}},
      {"part of a mark begins the line", "\xEF\xBB[Rock]\r\n", {}},
      {"a mark alone", bom, {}},
      {"empty", "", {}},
      {"not an EQ file", std::string("\x00\x01[\xFF\x00]\x1A\n\x89PNG\r\n", 14), {}},
      {"bytes 00 in a name", std::string("[\xFF\x00]\x1A\n", 6), {std::string("\xFF\x00", 2)}},
      {"a name as long as any", joined({"[", longest, "]\n"}), {longest}},
      {"longer: no preset has it", joined({"[", longest, "n]\n[B]\n"}), {"B"}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= std::max<std::size_t>(c.file.size(), 1); ++piece) {
      EXPECT_EQ(c.names, section_names(c.file, piece)) << c.what << ", pieces of " << piece;
      if (piece > 64 && piece < c.file.size()) piece = c.file.size() - 1;  // long files: a few
    }
  }
}

}  // namespace
