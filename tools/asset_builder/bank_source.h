// Writes the C++ source that embeds the checked blocks in the program: the three bank segments,
// the pointer tables into them and the table of blocks by file name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/asset_builder/blocks.h"

using BlockBytes = std::map<BlockKind, std::vector<uint8_t>>;

// The segments with each block at its offset of assets/bank.h and zero filler between.
std::vector<uint8_t> lay_out_bank_a(const BlockBytes& blocks);
std::vector<uint8_t> lay_out_bank_b(const BlockBytes& blocks);
std::vector<uint8_t> lay_out_music_segment(const BlockBytes& blocks);

std::string generate_bank_source(const BlockBytes& blocks, const std::string& made_from);
