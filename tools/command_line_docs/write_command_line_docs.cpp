// write_command_line_docs: the build's writer of the manual page and the bash completion, from
// their templates and the program's tables of options and keys.
//
//   write_command_line_docs manual TEMPLATE OUTPUT DATE
//   write_command_line_docs completion TEMPLATE OUTPUT
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/command_line_docs/command_line_docs.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (!((what == "manual" && argc == 5) || (what == "completion" && argc == 4))) {
    std::fprintf(stderr,
                 "usage: write_command_line_docs manual TEMPLATE OUTPUT DATE\n"
                 "       write_command_line_docs completion TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "write_command_line_docs: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string template_text{std::istreambuf_iterator<char>(in), {}};
  try {
    const std::string text =
        what == "manual" ? manual_page(template_text, argv[4]) : bash_completion(template_text);
    std::ofstream out(argv[3], std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "write_command_line_docs: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_command_line_docs: %s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
