#include "tools/command_line_docs/command_line_docs.h"

#include <stdexcept>

#include "app/options.h"

namespace {

void replace(std::string& text, const std::string& placeholder, const std::string& value) {
  const size_t at = text.find(placeholder);
  if (at == std::string::npos) throw std::runtime_error("the template has no " + placeholder);
  text.replace(at, placeholder.size(), value);
}

// Text for a roff text line: backslashes and the minus signs of options escaped, a size such as
// "720 x 400" held on one line, `literal text` in bold.
std::string roff_text(const std::string& text) {
  std::string out;
  bool literal = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char before = i == 0 ? ' ' : text[i - 1];
    if (c == '`') {
      out += literal ? "\\fR" : "\\fB";
      literal = !literal;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (before == ' ' || before == '-' || before == '(')) {
      out += "\\-";
    } else if (c == 'x' && before == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
      out.back() = '\\';
      out += "~x\\~";
      ++i;
    } else {
      out += c;
    }
  }
  // A line that begins with a dot or a quote would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A value's syntax with its placeholders (the capitals) in italics: \fIP\fR:\fIFILE\fR.png
std::string roff_value(const std::string& value) {
  std::string out;
  bool italic = false;
  for (const char c : value) {
    const bool capital = c >= 'A' && c <= 'Z';
    if (capital != italic) out += capital ? "\\fI" : "\\fR";
    italic = capital;
    out += c == '-' ? std::string("\\-") : std::string(1, c);
  }
  if (italic) out += "\\fR";
  return out;
}

std::string roff_option_label(const OptionRow& row) {
  std::string label;
  const auto bold = [&](const char* name) {
    label.append("\\fB").append(roff_text(name)).append("\\fR");
  };
  if (row.alias != nullptr) {
    bold(row.alias);
    label += ", ";
  }
  bold(row.name);
  if (row.value != nullptr) label.append(" ").append(roff_value(row.value));
  return label;
}

std::string manual_options() {
  std::string out;
  for (const OptionGroup group : option_groups) {
    out += std::string(".SS ") + group_title(group) + "\n";
    for (const OptionRow& row : option_table()) {
      if (row.group != group) continue;
      out += ".TP\n" + roff_option_label(row) + "\n" + roff_text(row.description) + "\n";
    }
  }
  out.pop_back();
  return out;
}

std::string manual_keys() {
  std::string out;
  for (const KeyRow& key : key_table()) {
    out += std::string(".TP\n.B ") + roff_text(key.keys) + "\n" + roff_text(key.description) + "\n";
  }
  out.pop_back();
  return out;
}

std::string shell_words() {
  std::string out;
  for (const OptionRow& row : option_table()) {
    if (row.alias != nullptr) out += std::string(row.alias) + " ";
    out += std::string(row.name) + " ";
  }
  out.pop_back();
  return out;
}

// A single-quoted word for the shell.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string pass_hint(const OptionRow& row) {
  const std::string range = std::to_string(row.lowest) + " to " + std::to_string(row.highest);
  return row.completion == ValueCompletion::pass_and_file
             ? std::string(row.value) + ", with P a pass from " + range
             : std::string(row.value) + ", a pass from " + range;
}

// The lines of one case of the completion, after "--name)", for its value.
std::string value_case(const OptionRow& row) {
  const std::string files =
      row.extensions != nullptr ? "_filedir " + shell_quote(row.extensions) : "_filedir";
  const std::string is_pass =
      "[[ $cur =~ ^[0-9]+$ ]] && ((10#$cur >= " + std::to_string(row.lowest) +
      " && 10#$cur <= " + std::to_string(row.highest) + "))";
  switch (row.completion) {
    case ValueCompletion::none:
      return "";
    case ValueCompletion::file:
      return "            " + files + "\n";
    case ValueCompletion::directory:
      return "            _filedir -d\n";
    case ValueCompletion::number: {
      std::string numbers;
      for (int32_t n = row.lowest; n <= row.highest; ++n) numbers += std::to_string(n) + " ";
      numbers.pop_back();
      return "            COMPREPLY=($(compgen -W '" + numbers + "' -- \"$cur\"))\n";
    }
    case ValueCompletion::pass:
      return "            if " + is_pass +
             "; then\n"
             "                COMPREPLY=(\"$cur\")\n"
             "            else\n"
             "                _vgaintro_hint " +
             shell_quote(pass_hint(row)) +
             "\n"
             "            fi\n";
    case ValueCompletion::choice: {
      std::string words;
      for (const std::string& word : choice_words(row)) words += word + " ";
      words.pop_back();
      return "            COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
    }
    case ValueCompletion::pass_and_file:
      return "            if [[ $cur == *:* ]]; then\n"
             "                local pass=${cur%%:*}\n"
             "                cur=${cur#*:}\n"
             "                " +
             files +
             "\n"
             "                COMPREPLY=(\"${COMPREPLY[@]/#/$pass:}\")\n"
             "                __ltrim_colon_completions \"$pass:$cur\"\n"
             "            elif " +
             is_pass +
             "; then\n"
             "                COMPREPLY=(\"$cur:\")\n"
             "                compopt -o nospace\n"
             "            else\n"
             "                _vgaintro_hint " +
             shell_quote(pass_hint(row)) +
             "\n"
             "            fi\n";
  }
  return "";
}

std::string completion_value_cases() {
  std::string out;
  for (const OptionRow& row : option_table()) {
    if (row.value == nullptr) continue;
    out += std::string("        ") + row.name + ")\n" + value_case(row) +
           "            return\n"
           "            ;;\n";
  }
  out.pop_back();
  return out;
}

std::string markdown_text(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

std::string manual_page(std::string template_text, const std::string& date) {
  replace(template_text, "@VERSION@", program_version);
  replace(template_text, "@DATE@", date);
  replace(template_text, "@OPTIONS@", manual_options());
  replace(template_text, "@KEYS@", manual_keys());
  replace(template_text, "@OUTPUTS_RULE@", roff_text(outputs_rule));
  return template_text;
}

std::string bash_completion(std::string template_text) {
  replace(template_text, "@VALUE_CASES@", completion_value_cases());
  replace(template_text, "@OPTIONS@", shell_words());
  return template_text;
}

std::string readme_with_option_table(const std::string& readme) {
  const std::string head = "| option | what it does |\n|---|---|\n";
  const size_t rows_begin = readme.find(head);
  if (rows_begin == std::string::npos) throw std::runtime_error("it has no table of options");
  // The rows go on to the first line that is not one.
  size_t rows_end = rows_begin + head.size();
  while (rows_end < readme.size() && readme[rows_end] == '|') {
    const size_t newline = readme.find('\n', rows_end);
    rows_end = newline == std::string::npos ? readme.size() : newline + 1;
  }
  return readme.substr(0, rows_begin) + head + readme_option_rows() + readme.substr(rows_end);
}

std::string readme_option_rows() {
  std::string out;
  for (const OptionGroup group : option_groups) {
    out += std::string("| **") + group_title(group) + "** | |\n";
    for (const OptionRow& row : option_table()) {
      if (row.group != group) continue;
      std::string label = row.alias != nullptr ? std::string("`") + row.alias + "`, " : "";
      label += std::string("`") + row.name +
               (row.value != nullptr ? std::string(" ") + markdown_text(row.value) : "") + "`";
      out += "| " + label + " | " + markdown_text(row.description) + " |\n";
    }
  }
  return out;
}
