// asset_builder: compiles the readable sources of the asset bank into its blocks, checks every
// block's shape, size and encoding, and writes the C++ source that embeds them.
//
//   asset_builder build --art DIR --sources DIR --output FILE.cpp
//   asset_builder check KIND FILE        check one source alone
//   asset_builder compile KIND FILE OUT  check one source and write its block's bytes to OUT
//   asset_builder blank KIND FILE        write a blank source of the right shape
//   asset_builder preview-font FILE [TEXT] [--columns N]
//   asset_builder preview-wave FILE OFFSET...
//
// KIND is one of logo-panels, big-font, wave-art, credits-page, sprite-sheet-a, sprite-sheet-b,
// music-track. Faults, and a source or an output that cannot be read or written, are printed as
// "file:line: error: ..." or "file: error: ..." and make the exit status 1; a wrong command line
// makes it 2.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "assets/bank.h"
#include "files/output_file.h"
#include "tools/asset_builder/bank_source.h"
#include "tools/asset_builder/blocks.h"
#include "tools/input_file.h"

namespace {

constexpr int exit_faults = 1;
constexpr int exit_usage = 2;

int usage() {
  std::cerr << "usage: asset_builder build --art DIR --sources DIR --output FILE.cpp\n"
               "       asset_builder check KIND FILE\n"
               "       asset_builder compile KIND FILE OUT\n"
               "       asset_builder blank KIND FILE\n"
               "       asset_builder preview-font FILE [TEXT] [--columns N]\n"
               "       asset_builder preview-wave FILE OFFSET...\n"
               "KIND: ";
  for (const BlockInfo& info : block_infos()) std::cerr << info.name << " ";
  std::cerr << "\n";
  return exit_usage;
}

void print(const Diagnostics& diagnostics) {
  for (const std::string& message : diagnostics.messages()) std::cerr << message << "\n";
  if (const size_t more = diagnostics.more(); more > 0) {
    std::cerr << diagnostics.path() << ": note: " << more << " more errors not shown\n";
  }
}

// Compiles one source; prints its faults. Empty result when it could not be read or has faults.
std::optional<std::vector<uint8_t>> compile_file(BlockKind kind, const std::string& path) {
  Diagnostics diagnostics(path);
  std::string source;
  std::string read_error;
  if (!read_source_file(path, source, read_error)) {
    diagnostics.error("the " + std::string(block_info(kind).name) + " source " + read_error);
    print(diagnostics);
    return std::nullopt;
  }
  std::vector<uint8_t> block = compile_block(kind, source, diagnostics);
  print(diagnostics);
  if (!diagnostics.ok()) return std::nullopt;
  return block;
}

int build(const std::vector<std::string>& args) {
  std::string art, sources, output;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--art") {
      art = args[i + 1];
    } else if (args[i] == "--sources") {
      sources = args[i + 1];
    } else if (args[i] == "--output") {
      output = args[i + 1];
    } else {
      return usage();
    }
  }
  if (args.size() % 2 != 0 || art.empty() || sources.empty() || output.empty()) return usage();

  BlockBytes blocks;
  bool ok = true;
  for (const BlockInfo& info : block_infos()) {
    const std::string path = (info.from_art_folder ? art : sources) + "/" + info.source_file;
    std::optional<std::vector<uint8_t>> block = compile_file(info.kind, path);
    if (block) {
      blocks[info.kind] = std::move(*block);
    } else {
      ok = false;
    }
  }
  if (!ok) return exit_faults;
  std::string error;
  if (!write_output_file(output, generate_bank_source(blocks, art + " and " + sources), error)) {
    std::cerr << output << ": error: cannot write the bank source: " << error << "\n";
    return exit_faults;
  }
  return 0;
}

int check(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  const std::optional<BlockKind> kind = block_kind_named(args[0]);
  if (!kind) return usage();
  return compile_file(*kind, args[1]) ? 0 : exit_faults;
}

int compile(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  const std::optional<BlockKind> kind = block_kind_named(args[0]);
  if (!kind) return usage();
  const std::optional<std::vector<uint8_t>> block = compile_file(*kind, args[1]);
  if (!block) return exit_faults;
  std::string error;
  if (!write_output_file(args[2], std::string(block->begin(), block->end()), error)) {
    std::cerr << args[2] << ": error: cannot write the block: " << error << "\n";
    return exit_faults;
  }
  return 0;
}

int blank(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  const std::optional<BlockKind> kind = block_kind_named(args[0]);
  if (!kind) return usage();
  std::string error;
  if (!write_output_file(args[1], blank_source(*kind), error)) {
    std::cerr << args[1] << ": error: cannot write the blank source: " << error << "\n";
    return exit_faults;
  }
  return 0;
}

int preview_font(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  std::string text(scroll_text, scroll_text_last);
  size_t columns = 160;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--columns" && i + 1 < rest.size()) {
      columns = std::strtoul(rest[++i].c_str(), nullptr, 10);
    } else {
      text = rest[i];
    }
  }
  const std::optional<std::vector<uint8_t>> font = compile_file(BlockKind::font, args[0]);
  if (!font) return exit_faults;
  std::cout << preview_scroll_text(*font, text, columns);
  return 0;
}

int preview_wave(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  const std::optional<std::vector<uint8_t>> art = compile_file(BlockKind::wave, args[0]);
  if (!art) return exit_faults;
  for (size_t i = 1; i < args.size(); ++i) {
    int offset = 0;
    const char* last = args[i].data() + args[i].size();
    const auto [end, failure] = std::from_chars(args[i].data(), last, offset);
    if (failure != std::errc() || end != last) {
      std::cerr << "asset_builder: error: an offset is a whole number of columns, not '" << args[i]
                << "'\n";
      return exit_usage;
    }
    std::cout << "offset " << offset << ":\n" << preview_wave_window(*art, offset) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (mode == "build") return build(args);
  if (mode == "check") return check(args);
  if (mode == "compile") return compile(args);
  if (mode == "blank") return blank(args);
  if (mode == "preview-font") return preview_font(args);
  if (mode == "preview-wave") return preview_wave(args);
  return usage();
}
