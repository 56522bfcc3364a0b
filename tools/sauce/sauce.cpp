#include "tools/sauce/sauce.h"

namespace {

void put_padded(std::array<uint8_t, kSauceRecordBytes>& record, SauceField field,
                const std::string& text, uint8_t padding) {
  for (size_t i = 0; i < field.length; ++i)
    record[field.offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : padding;
}

}  // namespace

std::array<uint8_t, kSauceRecordBytes> make_binary_text_sauce(const SauceFields& fields,
                                                              uint32_t file_size_bytes,
                                                              int width_columns) {
  std::array<uint8_t, kSauceRecordBytes> record{};
  put_padded(record, kSauceId, "SAUCE", ' ');
  put_padded(record, kSauceVersion, "00", ' ');
  put_padded(record, kSauceTitle, fields.title, ' ');
  put_padded(record, kSauceAuthor, fields.author, ' ');
  put_padded(record, kSauceGroup, fields.group, ' ');
  put_padded(record, kSauceDate, fields.date, ' ');
  for (size_t i = 0; i < kSauceFileSize.length; ++i)
    record[kSauceFileSize.offset + i] = static_cast<uint8_t>(file_size_bytes >> (8 * i));
  record[kSauceDataType.offset] = kSauceBinaryText;
  record[kSauceFileType.offset] = static_cast<uint8_t>(width_columns / 2);
  record[kSauceComments.offset] = 0;
  record[kSauceFlags.offset] = kSauceNineDotSpacing;
  put_padded(record, kSauceFontName, kSauceVgaFont, 0);
  return record;
}
