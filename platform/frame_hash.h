// FNV-1a (64 bits), and the hash of a picture by it: how the fixtures, the tests and the
// WebAssembly build's check name a picture, a file or a stream of samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/frame.h"

inline constexpr uint64_t fnv1a_offset_basis = 0xCBF29CE484222325ull;
inline constexpr uint64_t fnv1a_prime = 0x100000001B3ull;

// `count` bytes into the running hash `hash`.
inline uint64_t fnv1a(const void* bytes, size_t count, uint64_t hash = fnv1a_offset_basis) {
  const auto* byte = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) hash = (hash ^ byte[i]) * fnv1a_prime;
  return hash;
}

// A picture's dots, then its palette's red, green and blue.
inline uint64_t frame_hash(const Frame& frame) {
  static_assert(sizeof frame.palette == 48, "the palette is its 48 bytes, 3 for each of 16");
  return fnv1a(frame.palette.data(), sizeof frame.palette,
               fnv1a(frame.pixels.data(), frame.pixels.size()));
}
