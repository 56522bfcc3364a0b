// write_command_line_docs: the build's writer of the manual page and the bash completion, from
// their templates and the program's tables of options and keys; and the developer's writer of
// the README's table of options, in place.
//
//   write_command_line_docs manual TEMPLATE OUTPUT DATE
//   write_command_line_docs completion TEMPLATE OUTPUT
//   write_command_line_docs readme README.md
#include <cstdio>
#include <exception>
#include <string>

#include "files/output_file.h"
#include "tools/command_line_docs/command_line_docs.h"
#include "tools/input_file.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (!((what == "manual" && argc == 5) || (what == "completion" && argc == 4) ||
        (what == "readme" && argc == 3))) {
    std::fprintf(stderr,
                 "usage: write_command_line_docs manual TEMPLATE OUTPUT DATE\n"
                 "       write_command_line_docs completion TEMPLATE OUTPUT\n"
                 "       write_command_line_docs readme README.md\n");
    return 2;
  }
  const char* input = argv[2];
  const char* output = what == "readme" ? argv[2] : argv[3];
  std::string input_text;
  std::string read_error;
  if (!read_source_file(input, input_text, read_error)) {
    std::fprintf(stderr, "write_command_line_docs: %s %s\n", input, read_error.c_str());
    return 1;
  }
  try {
    const std::string text = what == "manual"       ? manual_page(input_text, argv[4])
                             : what == "completion" ? bash_completion(input_text)
                                                    : readme_with_option_table(input_text);
    std::string error;
    if (!write_output_file(output, text, error)) {
      std::fprintf(stderr, "write_command_line_docs: cannot write %s: %s\n", output, error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_command_line_docs: %s: %s\n", input, e.what());
    return 1;
  }
  return 0;
}
