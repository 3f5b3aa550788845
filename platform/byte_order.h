// Little-endian loads and stores: the PC's memory keeps the low byte of a
// word first, and so do the demo's tables on every processor. On a
// little-endian one these are plain loads and stores; elsewhere the bytes are
// turned round in the register.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace byte_order_detail {

template <typename Word>
[[gnu::always_inline]] inline Word Swapped(Word value) {
  static_assert(std::is_unsigned_v<Word> && (sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8));
  if constexpr (sizeof(Word) == 2) return Word(__builtin_bswap16(value));
  if constexpr (sizeof(Word) == 4) return Word(__builtin_bswap32(value));
  if constexpr (sizeof(Word) == 8) return Word(__builtin_bswap64(value));
}

}  // namespace byte_order_detail

// The unsigned word whose bytes lie at `bytes`, lowest first.
template <typename Word>
[[gnu::always_inline]] inline Word LoadLittle(const void* bytes) {
  Word value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = byte_order_detail::Swapped(value);
  return value;
}

// Writes `value` at `bytes`, lowest byte first.
template <typename Word>
[[gnu::always_inline]] inline void StoreLittle(void* bytes, Word value) {
  if constexpr (std::endian::native == std::endian::big) value = byte_order_detail::Swapped(value);
  std::memcpy(bytes, &value, sizeof value);
}
