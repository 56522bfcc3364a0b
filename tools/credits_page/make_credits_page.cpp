// make_credits_page MARKUP OUTPUT: compiles the credits page markup into the BinaryText page that
// the credits scene copies into text memory and scrolls through.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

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

  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(page_bytes.data()),
               static_cast<std::streamsize>(page_bytes.size()));
  output.close();
  if (!output) {
    std::cerr << output_path << ": error: cannot write the page\n";
    std::remove(output_path.c_str());
    return 1;
  }
  return 0;
}
