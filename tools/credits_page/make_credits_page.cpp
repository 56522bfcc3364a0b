// make_credits_page MARKUP OUTPUT: compiles the credits page markup into the BinaryText page that
// the credits scene copies into text memory and scrolls through.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"
#include "tools/credits_page/page_markup.h"
#include "tools/credits_page/scene_layout.h"
#include "tools/input_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_credits_page MARKUP OUTPUT.bin\n";
    return 2;
  }
  const std::string markup_path = argv[1], output_path = argv[2];
  std::string markup;
  std::string read_error;
  if (!read_source_file(markup_path, markup, read_error)) {
    std::cerr << markup_path << ": error: the markup " << read_error << "\n";
    return 1;
  }

  std::vector<uint8_t> page_bytes;
  try {
    page_bytes = encode_binary_text(compile_page_markup(markup, markup_path, scene_blank_areas()));
  } catch (const MarkupError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }

  std::string error;
  if (!write_output_file(
          output_path,
          std::string_view(reinterpret_cast<const char*>(page_bytes.data()), page_bytes.size()),
          error)) {
    std::cerr << output_path << ": error: cannot write the page: " << error << "\n";
    return 1;
  }
  return 0;
}
