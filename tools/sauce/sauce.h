// The SAUCE record: 128 bytes of metadata that ANSI and BinaryText editors and viewers read from
// the end of a picture file (title, author, group, date, and how to show the data). The layout
// below is SAUCE00's; make_credits_page writes the record and asset_builder checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

inline constexpr size_t kSauceRecordBytes = 128;

// A field of the record: where it starts and how many bytes it takes.
struct SauceField {
  size_t offset;
  size_t length;
};
inline constexpr SauceField kSauceId{0, 5};       // "SAUCE"
inline constexpr SauceField kSauceVersion{5, 2};  // "00"
inline constexpr SauceField kSauceTitle{7, 35};   // text fields: padded with spaces
inline constexpr SauceField kSauceAuthor{42, 20};
inline constexpr SauceField kSauceGroup{62, 20};
inline constexpr SauceField kSauceDate{82, 8};        // "CCYYMMDD"
inline constexpr SauceField kSauceFileSize{90, 4};    // 32-bit little-endian: the data before 1Ah
inline constexpr SauceField kSauceDataType{94, 1};    // kSauceBinaryText
inline constexpr SauceField kSauceFileType{95, 1};    // BinaryText: the width in columns / 2
inline constexpr SauceField kSauceTInfo{96, 8};       // TInfo1-4, unused by BinaryText
inline constexpr SauceField kSauceComments{104, 1};   // lines of a comment block before the record
inline constexpr SauceField kSauceFlags{105, 1};      // TFlags
inline constexpr SauceField kSauceFontName{106, 22};  // TInfoS, padded with zeros

static_assert(
    [] {
      size_t next = 0;
      for (SauceField field : {kSauceId, kSauceVersion, kSauceTitle, kSauceAuthor, kSauceGroup,
                               kSauceDate, kSauceFileSize, kSauceDataType, kSauceFileType,
                               kSauceTInfo, kSauceComments, kSauceFlags, kSauceFontName}) {
        if (field.offset != next) return false;
        next += field.length;
      }
      return next == kSauceRecordBytes;
    }(),
    "the fields follow each other and fill the record");

// DataType 5: raw character and attribute pairs, as in text memory.
inline constexpr uint8_t kSauceBinaryText = 5;
// TFlags bits 1-2 = 10b: 9-dot letter spacing, so that line characters C0h-DFh join across
// cells. Bit 0 (iCE colour) stays 0: attribute bit 7 blinks.
inline constexpr uint8_t kSauceNineDotSpacing = 0x04;
inline constexpr char kSauceVgaFont[] = "IBM VGA";

struct SauceFields {
  std::string title;   // at most kSauceTitle.length printable ASCII characters
  std::string author;  // at most kSauceAuthor.length
  std::string group;   // at most kSauceGroup.length
  std::string date;    // "CCYYMMDD"
};

// A SAUCE00 record for BinaryText data (character and attribute pairs) `width_columns` cells wide,
// shown with 9-dot character cells in the VGA font, with bit 7 of the attribute as blink (no iCE
// colour). Text fields are padded with spaces, as the format asks.
std::array<uint8_t, kSauceRecordBytes> make_binary_text_sauce(const SauceFields& fields,
                                                              uint32_t file_size_bytes,
                                                              int width_columns);
