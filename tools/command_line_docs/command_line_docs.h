// The manual page, the shell's completion and the README's table of options, written from the
// program's own tables of options and keys (app/options.h), so that none of them drifts from
// --help.
#pragma once

#include <string>

// The manual page: `template_text` with @VERSION@, @DATE@, @OPTIONS@, @KEYS@ and
// @OUTPUTS_RULE@ filled in.
std::string manual_page(std::string template_text, const std::string& date);
// The bash completion: `template_text` with @OPTIONS@ and @VALUE_CASES@ filled in.
std::string bash_completion(std::string template_text);
// The rows of the README's table of options, one an option under a row for its group, in
// Markdown.
std::string readme_option_rows();
// `readme` with the rows of its table of options (the one headed "| option | what it does |")
// written anew.
std::string readme_with_option_table(const std::string& readme);
