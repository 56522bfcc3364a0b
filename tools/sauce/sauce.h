// The SAUCE record: 128 bytes of metadata that ANSI and BinaryText editors and viewers read from
// the end of a picture file (title, author, group, date, and how to show the data).
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr size_t kSauceRecordBytes = 128;
inline constexpr size_t kSauceTitleChars = 35;
inline constexpr size_t kSauceAuthorChars = 20;
inline constexpr size_t kSauceGroupChars = 20;

struct SauceFields {
  std::string title;   // at most 35 printable ASCII characters
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // "CCYYMMDD"
};

// A SAUCE00 record for BinaryText data (character and attribute pairs) `width_columns` cells wide,
// shown with 9-dot character cells in the VGA font, with bit 7 of the attribute as blink (no iCE
// colour). Text fields are padded with spaces, as the format asks.
std::array<uint8_t, kSauceRecordBytes> make_binary_text_sauce(const SauceFields& fields,
                                                              uint32_t file_size_bytes,
                                                              int width_columns);
