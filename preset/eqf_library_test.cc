#include "preset/eqf_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A library in memory, served through a real stream.
std::FILE* stream_of(const std::string& bytes) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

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
    std::FILE* library = stream_of(header);
    EXPECT_TRUE(read_library_header(library)) << header.size() << " bytes";
    std::fclose(library);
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
    std::FILE* library = stream_of(header);
    EXPECT_FALSE(read_library_header(library)) << '"' << header << '"';
    std::fclose(library);
  }
}

TEST(EqfLibrary, ReadsRecordsInOrder) {
  std::FILE* library = stream_of(kTwoPresets);
  NameBuffer name{};
  PresetLevels levels{};
  ASSERT_TRUE(read_library_header(library));

  ASSERT_TRUE(read_preset_name(library, name));
  EXPECT_EQ("Flat", preset_name(name));
  ASSERT_TRUE(read_preset_levels(library, levels));
  EXPECT_EQ(PresetLevels({31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31}), levels);

  ASSERT_TRUE(read_preset_name(library, name));
  EXPECT_EQ("Edges", preset_name(name));
  ASSERT_TRUE(read_preset_levels(library, levels));
  EXPECT_EQ(PresetLevels({0, 63, 64, 127, -128, -1, 0, 63, 64, 127, -128}), levels);

  EXPECT_FALSE(read_preset_name(library, name));
  EXPECT_FALSE(std::ferror(library));
  std::fclose(library);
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
    std::FILE* library = stream_of(record(c.field, std::string(kLevelFieldSize, '\0')));
    NameBuffer name{};
    ASSERT_TRUE(read_preset_name(library, name));
    EXPECT_EQ(c.name, preset_name(name));
    std::fclose(library);
  }
}

// Cuts the library at every length and reads it as the converter does: the header, then names
// and levels until the bytes run out.
TEST(EqfLibrary, TruncationSweep) {
  for (std::size_t length = 0; length <= kTwoPresets.size(); ++length) {
    std::FILE* library = stream_of(kTwoPresets.substr(0, length));
    const bool header = read_library_header(library);
    std::size_t complete = 0;
    std::size_t cut_short = 0;
    NameBuffer name{};
    PresetLevels levels{};
    while (header && read_preset_name(library, name)) {
      read_preset_levels(library, levels) ? ++complete : ++cut_short;
    }
    const std::size_t records = length < kLibraryHeaderSize ? 0 : length - kLibraryHeaderSize;
    EXPECT_EQ(length >= kLibrarySignature.size(), header) << length;
    EXPECT_EQ(records / kPresetRecordSize, complete) << length;
    EXPECT_EQ(records % kPresetRecordSize >= kNameFieldSize ? 1u : 0u, cut_short) << length;
    EXPECT_FALSE(std::ferror(library)) << length;
    std::fclose(library);
  }
}

}  // namespace
