#include "tools/sauce/sauce.h"

#include <algorithm>
#include <cstring>

namespace {

// Field offsets of the SAUCE00 record.
constexpr size_t kIdOffset = 0;          // "SAUCE"
constexpr size_t kVersionOffset = 5;     // "00"
constexpr size_t kTitleOffset = 7;       // 35 characters
constexpr size_t kAuthorOffset = 42;     // 20 characters
constexpr size_t kGroupOffset = 62;      // 20 characters
constexpr size_t kDateOffset = 82;       // "CCYYMMDD"
constexpr size_t kFileSizeOffset = 90;   // 32-bit little-endian
constexpr size_t kDataTypeOffset = 94;   // 5 = BinaryText
constexpr size_t kFileTypeOffset = 95;   // BinaryText: width in columns / 2
constexpr size_t kCommentsOffset = 104;  // number of comment lines before the record
constexpr size_t kFlagsOffset = 105;     // TFlags
constexpr size_t kFontNameOffset = 106;  // TInfoS, 22 bytes, zero-padded

constexpr uint8_t kDataTypeBinaryText = 5;
// TFlags bits 1-2 = 10b: 9-dot letter spacing, so that line characters C0h-DFh join across
// cells. Bit 0 (iCE colour) stays 0: attribute bit 7 blinks.
constexpr uint8_t kFlagsNineDotSpacing = 0x04;
constexpr char kFontName[] = "IBM VGA";

void put_padded(std::array<uint8_t, kSauceRecordBytes>& record, size_t offset, size_t width,
                const std::string& text) {
  for (size_t i = 0; i < width; ++i)
    record[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
}

}  // namespace

std::array<uint8_t, kSauceRecordBytes> make_binary_text_sauce(const SauceFields& fields,
                                                              uint32_t file_size_bytes,
                                                              int width_columns) {
  std::array<uint8_t, kSauceRecordBytes> record{};
  std::memcpy(&record[kIdOffset], "SAUCE", 5);
  std::memcpy(&record[kVersionOffset], "00", 2);
  put_padded(record, kTitleOffset, kSauceTitleChars, fields.title);
  put_padded(record, kAuthorOffset, kSauceAuthorChars, fields.author);
  put_padded(record, kGroupOffset, kSauceGroupChars, fields.group);
  put_padded(record, kDateOffset, 8, fields.date);
  for (size_t i = 0; i < 4; ++i)
    record[kFileSizeOffset + i] = static_cast<uint8_t>(file_size_bytes >> (8 * i));
  record[kDataTypeOffset] = kDataTypeBinaryText;
  record[kFileTypeOffset] = static_cast<uint8_t>(width_columns / 2);
  record[kCommentsOffset] = 0;
  record[kFlagsOffset] = kFlagsNineDotSpacing;
  std::copy_n(kFontName, std::strlen(kFontName), &record[kFontNameOffset]);
  return record;
}
