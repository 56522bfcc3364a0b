// The options and keys read the same in --help, in the manual page as man renders it and in the
// README's table: each option with its value syntax and its description, each key, and what
// becomes of a run's outputs.
#include "tools/command_line_docs/command_line_docs.h"

#include <gtest/gtest.h>

#include <cctype>

#include "app/options.h"
#include "program_runner.h"

namespace {

// The text with its line breaks and runs of spaces as single spaces; a word that man broke after
// its hyphen ("16-" at a line's end, "bit" on the next) joined again.
std::string flowed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool space = std::isspace(static_cast<unsigned char>(text[i])) != 0;
    if (text[i] == '\n' && out.size() >= 2 && out.back() == '-' &&
        std::isalnum(static_cast<unsigned char>(out[out.size() - 2])) != 0) {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    if (!space) {
      out += text[i];
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

// The manual page as man shows it 80 columns wide, flowed.
std::string rendered_manual(const ScratchFolder& scratch) {
  const std::string source = VGAINTRO_BINARY_DIR "/app/install/vgaintro.1";
  const ProgramResult manual =
      run_program("env", {"MANWIDTH=80", "LC_ALL=C.UTF-8", "man", "-l", source}, scratch);
  EXPECT_EQ(manual.exit_code, 0) << manual.err;
  return flowed(manual.out);
}

TEST(CommandLineDocs, OptionsAndKeysReadTheSameInHelpAndManual) {
  const ScratchFolder scratch;
  const std::string help = flowed(help_text()), page = rendered_manual(scratch);

  for (const OptionRow& row : option_table()) {
    const std::string entry = option_label(row) + " " + plain_description(row.description);
    EXPECT_NE(help.find(entry), std::string::npos) << "--help lacks: " << entry;
    EXPECT_NE(page.find(entry), std::string::npos) << "the manual page lacks: " << entry;
  }
  for (const KeyRow& key : key_table()) {
    const std::string entry = std::string(key.keys) + " " + key.description;
    EXPECT_NE(help.find(entry), std::string::npos) << "--help lacks: " << entry;
    EXPECT_NE(page.find(entry), std::string::npos) << "the manual page lacks: " << entry;
  }
  // What becomes of the outputs, in the README too.
  const std::string rule = plain_description(outputs_rule);
  EXPECT_NE(help.find(rule), std::string::npos) << "--help lacks: " << rule;
  EXPECT_NE(page.find(rule), std::string::npos) << "the manual page lacks: " << rule;
  const std::string readme = flowed(read_whole_file(VGAINTRO_SOURCE_DIR "/README.md"));
  EXPECT_NE(readme.find(outputs_rule), std::string::npos) << "the README lacks: " << outputs_rule;
}

// What the manual page says of the program holds: every option that writes a file is in FILES,
// and the trace example counts what it says it counts.
TEST(CommandLineDocs, TheManualsStatementsHold) {
  const ScratchFolder scratch;
  const std::string page = rendered_manual(scratch);
  const size_t files = page.find(" FILES ");
  const size_t environment = page.find(" ENVIRONMENT ");
  ASSERT_LT(files, environment);
  const std::string files_section = page.substr(files, environment - files);
  for (const OptionRow& row : option_table()) {
    const bool writes = row.completion == ValueCompletion::file ||
                        row.completion == ValueCompletion::directory ||
                        row.completion == ValueCompletion::pass_and_file;
    if (writes) {
      const std::string name = row.name;
      EXPECT_TRUE(files_section.find(name + ",") != std::string::npos ||
                  files_section.find(name + ")") != std::string::npos)
          << "FILES does not name " << row.name << ": " << files_section;
    }
  }

  const std::string example = "grep -c ' irq out 20 ' scene0.trace";
  ASSERT_NE(page.find(example), std::string::npos);
  ASSERT_NE(page.find("1077 in the 18 seconds of the scene"), std::string::npos);
  const ProgramResult traced = run_vgaintro(
      {"--headless", "--key-at", "1261", "--trace", scratch / "scene0.trace"}, scratch);
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  const ProgramResult counted =
      run_program("sh", {"-c", "cd '" + scratch.path().string() + "' && " + example}, scratch);
  EXPECT_EQ(counted.out, "1077\n");
}

TEST(CommandLineDocs, ReadmeTableIsTheOptionTable) {
  const std::string readme = read_whole_file(VGAINTRO_SOURCE_DIR "/README.md");
  EXPECT_EQ(readme_with_option_table(readme), readme)
      << "write it anew with: build/release/tools/command_line_docs/write_command_line_docs "
         "readme README.md";
}

}  // namespace
