// SPDX-License-Identifier: MIT
#include "preset/eqf_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// A library in a temporary file, opened as the converter opens it.
class Library {
 public:
  explicit Library(const std::string& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("trelvox_library_" + std::to_string(std::random_device{}()) + ".eqf")) {
    std::ofstream(path_, std::ios::binary) << bytes;
    EXPECT_TRUE(open_library(stream, path_.string().c_str()));
  }
  ~Library() {
    close_library(stream);
    std::filesystem::remove(path_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::filesystem::path& path() const { return path_; }

  LibraryStream stream;

 private:
  std::filesystem::path path_;
};

const std::string kSignature(kLibrarySignature);

std::string record(const std::string& name, const std::string& levels) {
  std::string field = name;
  field.resize(kNameFieldSize, '\0');
  return field + levels;
}

// Two presets: Flat (all levels 31) and Edges (the extreme bytes).
const std::string kTwoPresets =
    kSignature + "abcd" + record("Flat", std::string(kLevelFieldSize, '\x1F')) +
    record("Edges", std::string("\x00\x3F\x40\x7F\x80\xFF\x00\x3F\x40\x7F\x80", kLevelFieldSize));

TEST(EqfLibrary, AcceptsTheSignatureWhateverFollows) {
  const std::string headers[] = {
      kSignature,                   // 27 bytes: the rest of the header may be missing
      kSignature + "x",             // 28
      kSignature + "\xFF\xFF\xFF",  // 30
      kSignature + std::string(4, '\0'),
      kSignature + "\r\n\x1A!",
  };
  for (const std::string& header : headers) {
    Library library(header);
    EXPECT_TRUE(read_library_header(library.stream)) << header.size() << " bytes";
  }
}

TEST(EqfLibrary, RejectsBadHeaders) {
  const std::string headers[] = {
      "",                                 // empty file
      kSignature.substr(0, 26),           // one byte short of the signature
      "winamp EQ library file v1.1abcd",  // case differs in the first byte
      "Winamp EQ library file V1.1abcd",  // case differs in the middle
      "Winamp EQ library file v1.2abcd",  // last signature byte differs
      " Winamp EQ library file v1.1abc",  // shifted by one byte
      "Winamp EQ library file v1.\0"
      "abcd",  // a zero inside the signature
      std::string(31, '\0'),
  };
  for (const std::string& header : headers) {
    Library library(header);
    EXPECT_FALSE(read_library_header(library.stream)) << '"' << header << '"';
  }
}

TEST(EqfLibrary, ReadsRecordsInOrder) {
  Library library(kTwoPresets);
  NameBuffer name{};
  PresetLevels levels{};
  ASSERT_TRUE(read_library_header(library.stream));

  ASSERT_TRUE(read_preset_name(library.stream, name));
  EXPECT_EQ("Flat", preset_name(name));
  ASSERT_TRUE(read_preset_levels(library.stream, levels));
  EXPECT_EQ(PresetLevels({31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31}), levels);

  ASSERT_TRUE(read_preset_name(library.stream, name));
  EXPECT_EQ("Edges", preset_name(name));
  ASSERT_TRUE(read_preset_levels(library.stream, levels));
  EXPECT_EQ(PresetLevels({0, 63, 64, 127, -128, -1, 0, 63, 64, 127, -128}), levels);

  EXPECT_FALSE(read_preset_name(library.stream, name));
  EXPECT_FALSE(library_read_failed(library.stream));
}

// Whatever is appended to the library after it was opened is never read, so a run cannot read
// its own output back as presets.
TEST(EqfLibrary, StopsAtTheSizeItHadWhenOpened) {
  Library library(kTwoPresets);
  ASSERT_TRUE(read_library_header(library.stream));
  std::ofstream(library.path(), std::ios::binary | std::ios::app)
      << record("Appended", std::string(kLevelFieldSize, '\x1F'));
  NameBuffer name{};
  PresetLevels levels{};
  int presets = 0;
  while (read_preset_name(library.stream, name) && read_preset_levels(library.stream, levels)) {
    ++presets;
  }
  EXPECT_EQ(2, presets);
  EXPECT_FALSE(library_read_failed(library.stream));
}

// A library that another program cuts short while it is read has not simply ended.
TEST(EqfLibrary, ALibraryCutShortWhileReadIsAFailedRead) {
  Library library(kTwoPresets);
  std::filesystem::resize_file(library.path(), kLibraryHeaderSize + kPresetRecordSize + 100);
  NameBuffer name{};
  PresetLevels levels{};
  ASSERT_TRUE(read_library_header(library.stream));
  ASSERT_TRUE(read_preset_name(library.stream, name));
  ASSERT_TRUE(read_preset_levels(library.stream, levels));
  EXPECT_FALSE(read_preset_name(library.stream, name));
  EXPECT_TRUE(library_read_failed(library.stream));
}

TEST(EqfLibrary, NameIsTheFieldUpToItsFirstZero) {
  struct Case {
    std::string field;  // the first bytes of the name field; the rest is zero
    std::string name;
  };
  const Case cases[] = {
      {"", ""},                                // a field that begins with zero
      {std::string("Rock\0junk", 9), "Rock"},  // bytes after the zero are ignored
      {std::string(kNameFieldSize, 'n'), std::string(kMaxNameLength, 'n')},  // no zero at all
      {"[a]=\r\n\xE4", "[a]=\r\n\xE4"},  // any other byte passes unchanged
  };
  for (const Case& c : cases) {
    Library library(record(c.field, std::string(kLevelFieldSize, '\0')));
    NameBuffer name{};
    ASSERT_TRUE(read_preset_name(library.stream, name));
    EXPECT_EQ(c.name, preset_name(name));
  }
}

// Cuts the library at every length and reads it as the converter does: the header, then names
// and levels until the bytes run out.
TEST(EqfLibrary, TruncationSweep) {
  for (std::size_t length = 0; length <= kTwoPresets.size(); ++length) {
    Library library(kTwoPresets.substr(0, length));
    const bool header = read_library_header(library.stream);
    std::size_t complete = 0;
    std::size_t cut_short = 0;
    NameBuffer name{};
    PresetLevels levels{};
    for (PresetRecord read = PresetRecord::none;
         header && (read = read_preset(library.stream, name, levels)) != PresetRecord::none;) {
      read == PresetRecord::whole ? ++complete : ++cut_short;
    }
    const std::size_t records = length < kLibraryHeaderSize ? 0 : length - kLibraryHeaderSize;
    EXPECT_EQ(length >= kLibrarySignature.size(), header) << length;
    EXPECT_EQ(records / kPresetRecordSize, complete) << length;
    EXPECT_EQ(records % kPresetRecordSize >= kNameFieldSize ? 1u : 0u, cut_short) << length;
    EXPECT_FALSE(library_read_failed(library.stream)) << length;
  }
}

}  // namespace
