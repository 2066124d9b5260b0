// SPDX-License-Identifier: MIT
#include "files/line_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>

#include "files/end_of_file_mark.h"
#include "platform/vector_units.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define FBWIDTH_X86_BLOCKS 1
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define FBWIDTH_NEON_BLOCKS 1
#endif

namespace fbwidth::files {

namespace {

// What a block of 64 bytes holds, one bit per byte (bit i for byte i).
struct BlockMasks {
  std::uint64_t carriage_return = 0;
  std::uint64_t line_feed = 0;
  std::uint64_t stop = 0;  // NUL or byte 26: read one line takes such a line
};

// What the run over whole blocks needs of a block: its carriage returns and line feeds, and
// what makes the block odd: not 0 for a NUL or byte 26, a carriage return right after a line
// feed (the byte before the block too), or, where the run looks for them, a line feed
// right after no carriage return.
struct RunMasks {
  std::uint64_t carriage_return = 0;
  // The line feeds, one bit each: their mask, or bits that a path's line_feed_mask makes it.
  std::uint64_t line_feed = 0;
  std::uint64_t odd = 0;
};

constexpr std::size_t kBlock = 64;
// The blocks the run over whole blocks classifies at once where the path can.
constexpr std::size_t kGroup = 4;

// What the run needs of a group of blocks made at once: each block's carriage returns and
// line feeds, and whether a NUL or byte 26 is among the group's bytes.
struct GroupMasks {
  std::uint64_t carriage_return[kGroup];
  std::uint64_t line_feed[kGroup];
  bool stop;
};

// The groups of the counted mode taken in a loop of their own (count_groups below): where
// the loop stopped, the lines and line feeds counted, the last block's carriage returns,
// and, when `stopped` is true, the masks of the group it stopped at.
struct CountedGroups {
  std::size_t base = 0;
  std::int64_t lines = 0;
  std::int64_t line_feeds = 0;
  std::uint64_t last_returns = 0;
  bool stopped = false;
  GroupMasks stopped_at;
};
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr auto kMark = static_cast<unsigned char>(kEndOfFileMark);

// Each path is a struct of static functions: classify (the masks of a block), unprintable
// (the bytes of a block with a code below 32 or above 125) and, where the path has a
// quicker way than classify, run_masks and group_masks.

// ---------------------------------------------------------------------------------------
// The portable path: eight 64-bit words per block. Each test marks the high bit of every
// byte of a word that passes, without a carry into its neighbour; the eight words' marks
// become the block's mask by shifts and masks alone (no multiplication, which some CPUs
// have little of), and lines are counted with the compiler's population count.

struct PortableBlocks {
  static constexpr std::uint64_t kEachByte = 0x0101010101010101;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080;
  static constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;

  // Word k of the block, byte 8k of the block in its low byte on every byte order.
  static std::uint64_t word(const char* block, unsigned k) {
    std::uint64_t word = 0;
    std::memcpy(&word, block + 8 * k, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  // The high bit of every byte of the word that is zero.
  static std::uint64_t zero_bytes(std::uint64_t word) {
    return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
  }

  // The high bit of every byte of the word equal to the code.
  template <unsigned char kCode>
  static std::uint64_t bytes_equal(std::uint64_t word) {
    return zero_bytes(word ^ (kEachByte * kCode));
  }

  static std::uint64_t stop_bytes(std::uint64_t word) {
    return zero_bytes(word) | bytes_equal<kMark>(word);
  }

  // The high bit of every byte of the word with a code below 32 or above 125.
  static std::uint64_t unprintable_bytes(std::uint64_t word) {
    const std::uint64_t low = word & kLowBits;
    const std::uint64_t below_32 = ~((low + kEachByte * 0x60) | word) & kHighBits;
    const std::uint64_t above_125 = ((low + kEachByte * 0x02) | word) & kHighBits;
    return below_32 | above_125;
  }

  // The block's mask from the high bits of its words' bytes gathered in columns: word k's
  // bits shifted to bit k of each byte, so that bit 8i + k stands for byte 8k + i. That is
  // the mask as an 8 x 8 matrix of bits, transposed: three exchanges of bit blocks (1, 2
  // and 4 bits wide) put every bit in its place.
  static std::uint64_t transposed(std::uint64_t columns) {
    std::uint64_t swap = (columns ^ (columns >> 7)) & 0x00AA00AA00AA00AA;
    columns ^= swap ^ (swap << 7);
    swap = (columns ^ (columns >> 14)) & 0x0000CCCC0000CCCC;
    columns ^= swap ^ (swap << 14);
    swap = (columns ^ (columns >> 28)) & 0x00000000F0F0F0F0;
    columns ^= swap ^ (swap << 28);
    return columns;
  }

  template <typename Test>
  static std::uint64_t mask_of(const char* block, Test test) {
    std::uint64_t columns = 0;
    for (unsigned k = 0; k < kBlock / 8; ++k) columns |= test(word(block, k)) >> (7 - k);
    return transposed(columns);
  }

  static BlockMasks classify(const char* block) {
    BlockMasks masks;
    masks.carriage_return = mask_of(block, bytes_equal<kCarriageReturn>);
    masks.line_feed = mask_of(block, bytes_equal<kLineFeed>);
    masks.stop = mask_of(block, stop_bytes);
    return masks;
  }

  // Only the carriage returns and line feeds are gathered; the stops, the carriage returns
  // after a line feed and the line feeds after no carriage return are found word by word (a
  // mark moved up one byte is the mark of the byte after it; the byte before the block is
  // word -1's last).
  template <bool kStrays>
  static RunMasks run_masks(const char* block) {
    const auto before = static_cast<unsigned char>(block[-1]);
    std::uint64_t carriage_returns = 0;
    std::uint64_t line_feeds = 0;
    std::uint64_t odd = 0;
    // The marks of the previous word's last byte, moved to the first byte's place.
    std::uint64_t line_feed_before = before == kLineFeed ? 0x80 : 0;
    std::uint64_t carriage_return_before = before == kCarriageReturn ? 0x80 : 0;
    for (unsigned k = 0; k < kBlock / 8; ++k) {
      const std::uint64_t bytes = word(block, k);
      const std::uint64_t carriage_return = bytes_equal<kCarriageReturn>(bytes);
      const std::uint64_t line_feed = bytes_equal<kLineFeed>(bytes);
      carriage_returns |= carriage_return >> (7 - k);
      line_feeds |= line_feed >> (7 - k);
      odd |= stop_bytes(bytes) | (carriage_return & ((line_feed << 8) | line_feed_before));
      if constexpr (kStrays) odd |= line_feed & ~((carriage_return << 8) | carriage_return_before);
      line_feed_before = line_feed >> 56;
      carriage_return_before = carriage_return >> 56;
    }
    return {transposed(carriage_returns), line_feeds, odd};
  }

  // The run counts the line feeds' columns as they are; only a line for the sink needs their
  // mask.
  static std::uint64_t line_feed_mask(std::uint64_t columns) { return transposed(columns); }

  static std::uint64_t unprintable(const char* block) { return mask_of(block, unprintable_bytes); }
};

#ifdef FBWIDTH_X86_BLOCKS

// ---------------------------------------------------------------------------------------
// SSE2, which every x86-64 CPU has: four 16-byte quarters. Bytes compare as signed: codes
// 128 to 255 are below 32 there.

struct Sse2Blocks {
  // A count of set bits without the POPCNT instruction, which SSE2 CPUs may lack; the
  // multiplication is cheap on every x86-64 CPU.
  static int count(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((bits * 0x0101010101010101) >> 56);
  }

  // The bits of the bytes that `test` marks in each quarter of the block, joined.
  template <typename Test>
  static std::uint64_t bits_of(const char* block, Test test) {
    std::uint64_t bits = 0;
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * quarter));
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(test(bytes))))
              << (16 * quarter);
    }
    return bits;
  }

  static BlockMasks classify(const char* block) {
    const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kMark));
    BlockMasks masks;
    masks.carriage_return =
        bits_of(block, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, carriage_return); });
    masks.line_feed =
        bits_of(block, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, line_feed); });
    masks.stop = bits_of(block, [&](__m128i bytes) {
      return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), _mm_cmpeq_epi8(bytes, mark));
    });
    return masks;
  }

  // What makes a block odd, found in the vector registers quarter by quarter, the bytes
  // before each quarter's loaded one byte lower.
  template <bool kStrays>
  static RunMasks run_masks(const char* block) {
    const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kMark));
    RunMasks masks;
    __m128i odd = _mm_setzero_si128();
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      const char* const at = block + 16 * quarter;
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
      const __m128i carriage_returns = _mm_cmpeq_epi8(bytes, carriage_return);
      const __m128i line_feeds = _mm_cmpeq_epi8(bytes, line_feed);
      odd = _mm_or_si128(
          odd, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                         _mm_cmpeq_epi8(bytes, mark)),
                            _mm_and_si128(carriage_returns, _mm_cmpeq_epi8(before, line_feed))));
      if constexpr (kStrays) {
        odd = _mm_or_si128(odd,
                           _mm_andnot_si128(_mm_cmpeq_epi8(before, carriage_return), line_feeds));
      }
      masks.carriage_return |= static_cast<std::uint64_t>(
                                   static_cast<std::uint16_t>(_mm_movemask_epi8(carriage_returns)))
                               << (16 * quarter);
      masks.line_feed |=
          static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(line_feeds)))
          << (16 * quarter);
    }
    masks.odd = static_cast<std::uint16_t>(_mm_movemask_epi8(odd));
    return masks;
  }

  // count_groups on this path, a function of its own so that its loop has the registers.
  template <bool kStrays>
  [[gnu::noinline]] static CountedGroups counted_groups(const char* piece, std::size_t base,
                                                        std::size_t end);

  // The masks of a group of blocks, the group's NUL and byte 26 found by one test: a byte
  // is one of them where the lesser of it and itself exclusive-or 26 is 0.
  static GroupMasks group_masks(const char* group) {
    const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kMark));
    GroupMasks masks;
    __m128i least = _mm_set1_epi8(-1);
    for (unsigned block = 0; block < kGroup; ++block) {
      const char* const at = group + kBlock * block;
      masks.carriage_return[block] =
          bits_of(at, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, carriage_return); });
      masks.line_feed[block] =
          bits_of(at, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, line_feed); });
      for (unsigned quarter = 0; quarter < 4; ++quarter) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * quarter));
        least = _mm_min_epu8(least, _mm_min_epu8(bytes, _mm_xor_si128(bytes, mark)));
      }
    }
    masks.stop = _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
    return masks;
  }

  static std::uint64_t unprintable(const char* block) {
    return bits_of(block, [](__m128i bytes) {
      return _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(32), bytes),
                          _mm_cmpgt_epi8(bytes, _mm_set1_epi8(125)));
    });
  }
};

// ---------------------------------------------------------------------------------------
// AVX2: two 32-byte halves. Bytes compare as signed: codes 128 to 255 are below 32 there.

struct Avx2Blocks {
  [[gnu::target("avx2")]] static std::uint64_t joined(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }

  [[gnu::target("avx2")]] static BlockMasks classify(const char* block) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const __m256i carriage_return = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m256i line_feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
    const __m256i nul = _mm256_setzero_si256();
    const __m256i mark = _mm256_set1_epi8(static_cast<char>(kMark));
    BlockMasks masks;
    masks.carriage_return =
        joined(_mm256_cmpeq_epi8(low, carriage_return), _mm256_cmpeq_epi8(high, carriage_return));
    masks.line_feed = joined(_mm256_cmpeq_epi8(low, line_feed), _mm256_cmpeq_epi8(high, line_feed));
    masks.stop =
        joined(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, mark)),
               _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, mark)));
    return masks;
  }

  // What makes a block odd, found in the vector registers: the bytes before the block's
  // bytes are loaded one byte lower, so that only the carriage returns, the line feeds and
  // one word of marks leave them.
  template <bool kStrays>
  [[gnu::target("avx2")]] static RunMasks run_masks(const char* block) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const __m256i low_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block - 1));
    const __m256i high_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 31));
    const __m256i carriage_return = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m256i line_feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
    const __m256i nul = _mm256_setzero_si256();
    const __m256i mark = _mm256_set1_epi8(static_cast<char>(kMark));
    const __m256i low_cr = _mm256_cmpeq_epi8(low, carriage_return);
    const __m256i high_cr = _mm256_cmpeq_epi8(high, carriage_return);
    const __m256i low_lf = _mm256_cmpeq_epi8(low, line_feed);
    const __m256i high_lf = _mm256_cmpeq_epi8(high, line_feed);
    __m256i odd = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, mark)),
            _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, mark))),
        _mm256_or_si256(_mm256_and_si256(low_cr, _mm256_cmpeq_epi8(low_before, line_feed)),
                        _mm256_and_si256(high_cr, _mm256_cmpeq_epi8(high_before, line_feed))));
    if constexpr (kStrays) {
      odd = _mm256_or_si256(
          odd, _mm256_or_si256(
                   _mm256_andnot_si256(_mm256_cmpeq_epi8(low_before, carriage_return), low_lf),
                   _mm256_andnot_si256(_mm256_cmpeq_epi8(high_before, carriage_return), high_lf)));
    }
    return {joined(low_cr, high_cr), joined(low_lf, high_lf),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(odd))};
  }

  // count_groups on this path, a function of its own so that its loop has the registers.
  template <bool kStrays>
  [[gnu::target("avx2,bmi,popcnt"), gnu::noinline, gnu::flatten]] static CountedGroups
  counted_groups(const char* piece, std::size_t base, std::size_t end);

  // The masks of a group of blocks, the group's NUL and byte 26 found by one test: a byte
  // is one of them where the lesser of it and itself exclusive-or 26 is 0.
  [[gnu::target("avx2")]] static GroupMasks group_masks(const char* group) {
    const __m256i carriage_return = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m256i line_feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
    const __m256i mark = _mm256_set1_epi8(static_cast<char>(kMark));
    GroupMasks masks;
    __m256i least = _mm256_set1_epi8(-1);
    for (unsigned block = 0; block < kGroup; ++block) {
      const char* const at = group + kBlock * block;
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
      masks.carriage_return[block] =
          joined(_mm256_cmpeq_epi8(low, carriage_return), _mm256_cmpeq_epi8(high, carriage_return));
      masks.line_feed[block] =
          joined(_mm256_cmpeq_epi8(low, line_feed), _mm256_cmpeq_epi8(high, line_feed));
      least = _mm256_min_epu8(least,
                              _mm256_min_epu8(_mm256_min_epu8(low, _mm256_xor_si256(low, mark)),
                                              _mm256_min_epu8(high, _mm256_xor_si256(high, mark))));
    }
    masks.stop = _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
    return masks;
  }

  // Each lane's bits moved up one, the last bit of the lane before (for the first lane, the
  // bit `before`) first.
  [[gnu::target("avx2")]] static __m256i moved_up(__m256i bits, std::uint64_t before) {
    const __m256i lanes_before = _mm256_blend_epi32(
        _mm256_permute4x64_epi64(bits, 0x90),
        _mm256_castsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(before << 63))), 0x03);
    return _mm256_or_si256(_mm256_slli_epi64(bits, 1), _mm256_srli_epi64(lanes_before, 63));
  }

  // Whether a group is odd, as group_is_odd (below) tells it, and with kEachReturn also
  // whether a block of it holds no carriage return: the group's masks in two vectors, the
  // bit before each block's first brought in from the block before (or the group's byte
  // before) by a move of the lanes, all tested at once.
  template <bool kStrays, bool kEachReturn>
  [[gnu::target("avx2")]] static bool group_is_odd(const GroupMasks& masks,
                                                   std::uint64_t line_feed_before,
                                                   std::uint64_t carriage_return_before) {
    const __m256i carriage_returns =
        _mm256_set_epi64x(static_cast<long long>(masks.carriage_return[3]),
                          static_cast<long long>(masks.carriage_return[2]),
                          static_cast<long long>(masks.carriage_return[1]),
                          static_cast<long long>(masks.carriage_return[0]));
    const __m256i line_feeds = _mm256_set_epi64x(
        static_cast<long long>(masks.line_feed[3]), static_cast<long long>(masks.line_feed[2]),
        static_cast<long long>(masks.line_feed[1]), static_cast<long long>(masks.line_feed[0]));
    __m256i odd = _mm256_and_si256(carriage_returns, moved_up(line_feeds, line_feed_before));
    if constexpr (kStrays) {
      odd = _mm256_or_si256(
          odd, _mm256_andnot_si256(moved_up(carriage_returns, carriage_return_before), line_feeds));
    }
    if constexpr (kEachReturn) {
      odd = _mm256_or_si256(odd, _mm256_cmpeq_epi64(carriage_returns, _mm256_setzero_si256()));
    }
    return masks.stop || !_mm256_testz_si256(odd, odd);
  }

  [[gnu::target("avx2")]] static std::uint64_t unprintable(const char* block) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const __m256i code_32 = _mm256_set1_epi8(32);
    const __m256i code_125 = _mm256_set1_epi8(125);
    return joined(
        _mm256_or_si256(_mm256_cmpgt_epi8(code_32, low), _mm256_cmpgt_epi8(low, code_125)),
        _mm256_or_si256(_mm256_cmpgt_epi8(code_32, high), _mm256_cmpgt_epi8(high, code_125)));
  }
};

// ---------------------------------------------------------------------------------------
// AVX-512 (BW): one 64-byte register, the compares give the masks directly.

struct Avx512Blocks {
  [[gnu::target("avx512f,avx512bw")]] static BlockMasks classify(const char* block) {
    const __m512i bytes = _mm512_loadu_si512(block);
    BlockMasks masks;
    masks.carriage_return =
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kCarriageReturn)));
    masks.line_feed = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kLineFeed)));
    masks.stop = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
                 _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kMark)));
    return masks;
  }

  [[gnu::target("avx512f,avx512bw")]] static std::uint64_t unprintable(const char* block) {
    const __m512i bytes = _mm512_loadu_si512(block);
    return _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(32)) |
           _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(125));
  }
};

#endif

#ifdef FBWIDTH_NEON_BLOCKS

// ---------------------------------------------------------------------------------------
// NEON (aarch64): four 16-byte quarters, compared unsigned. NEON has no byte mask of a
// compare: each marked byte keeps one bit of its own (1, 2, 4 ... 128 by its place in its
// half quarter), and three rounds of pairwise adds pack the 64 bits in byte order.

struct NeonBlocks {
  template <typename Test>
  static std::uint64_t bits_of(const char* block, Test test) {
    static constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                  1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(kWeights);
    uint8x16_t quarters[4];
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      const uint8x16_t bytes =
          vld1q_u8(reinterpret_cast<const std::uint8_t*>(block) + 16 * quarter);
      quarters[quarter] = vandq_u8(test(bytes), weights);
    }
    uint8x16_t sums =
        vpaddq_u8(vpaddq_u8(quarters[0], quarters[1]), vpaddq_u8(quarters[2], quarters[3]));
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
  }

  static BlockMasks classify(const char* block) {
    BlockMasks masks;
    masks.carriage_return = bits_of(
        block, [](uint8x16_t bytes) { return vceqq_u8(bytes, vdupq_n_u8(kCarriageReturn)); });
    masks.line_feed =
        bits_of(block, [](uint8x16_t bytes) { return vceqq_u8(bytes, vdupq_n_u8(kLineFeed)); });
    masks.stop = bits_of(block, [](uint8x16_t bytes) {
      return vorrq_u8(vceqq_u8(bytes, vdupq_n_u8(0)), vceqq_u8(bytes, vdupq_n_u8(kMark)));
    });
    return masks;
  }

  static std::uint64_t unprintable(const char* block) {
    return bits_of(block, [](uint8x16_t bytes) {
      return vorrq_u8(vcltq_u8(bytes, vdupq_n_u8(32)), vcgtq_u8(bytes, vdupq_n_u8(125)));
    });
  }
};

#endif

// ---------------------------------------------------------------------------------------
// The walk over the masks, the same for every path.
//
// A run of blocks where every carriage return surely ends a line (none comes after a line
// feed, no NUL or byte 26, not the piece's last block) is taken whole: its lines are
// counted by popcount, and only a line that may be long enough for the sink is looked at:
// the first by its distance from the previous carriage return, the others only where the
// block spans more than `min_length` bytes, by the carriage returns with no other one that
// close before them. Any other block is walked carriage return by carriage return: one
// ends the line unless the byte before it is a line feed of the same line (a line feed
// taken with the previous line's carriage return is not).
//
// Every block gone over whole has its line feeds counted too, and the first line feed of
// the pass that comes directly after no carriage return is noted (by walking its block),
// so that the reading need not go over those bytes again to know where an editor's lines
// begin.

// The number of set bits: the compiler's population count, or the path's own.
template <class Blocks>
[[gnu::always_inline]] inline int count(std::uint64_t bits) {
  if constexpr (requires { Blocks::count(bits); }) {
    return Blocks::count(bits);
  } else {
    return std::popcount(bits);
  }
}

// The masks of the block the run is at, whose byte before is in the piece; with kStrays, a
// line feed after no carriage return makes the block odd.
template <class Blocks, bool kStrays>
[[gnu::always_inline]] inline RunMasks run_masks(const char* block) {
  if constexpr (requires { Blocks::template run_masks<kStrays>(block); }) {
    return Blocks::template run_masks<kStrays>(block);
  } else {
    const auto before = static_cast<unsigned char>(block[-1]);
    const BlockMasks masks = Blocks::classify(block);
    std::uint64_t odd = masks.stop | (masks.carriage_return &
                                      ((masks.line_feed << 1) | (before == kLineFeed ? 1 : 0)));
    if constexpr (kStrays) {
      odd |=
          masks.line_feed & ~((masks.carriage_return << 1) | (before == kCarriageReturn ? 1 : 0));
    }
    return {masks.carriage_return, masks.line_feed, odd};
  }
}

// The mask of a block's line feeds from the run's bits of them.
template <class Blocks>
[[gnu::always_inline]] inline std::uint64_t line_feed_mask(std::uint64_t bits) {
  if constexpr (requires { Blocks::line_feed_mask(bits); }) {
    return Blocks::line_feed_mask(bits);
  } else {
    return bits;
  }
}

// The block at `base`, also one cut short by the end of the piece: that one is copied into
// `tail` and filled up with a printable byte.
inline const char* block_at(const char* piece, std::size_t base, std::size_t end,
                            char (&tail)[kBlock]) {
  if (end - base >= kBlock) return piece + base;
  std::memset(tail, 'x', sizeof tail);
  std::memcpy(tail, piece + base, end - base);
  return tail;
}

// The unprintable bytes of piece[start, at), counted over the masks of its blocks.
template <class Blocks>
std::int64_t unprintable_of(const char* piece, std::size_t start, std::size_t at, std::size_t end) {
  std::int64_t count = 0;
  char tail[kBlock];
  for (std::size_t base = start; base < at; base += kBlock) {
    std::uint64_t unprintable = Blocks::unprintable(block_at(piece, base, end, tail));
    if (at - base < kBlock) unprintable &= (std::uint64_t{1} << (at - base)) - 1;
    count += files::count<Blocks>(unprintable);
  }
  return count;
}

// The bits of a block's carriage returns that have another one at most `distance` bytes
// before them in the block.
class CloseAfter {
 public:
  explicit CloseAfter(std::size_t distance) : distance_(distance) {
    while (span_ * 2 <= distance_ && span_ < 32) {
      span_ *= 2;
      ++doublings_;
    }
  }

  std::uint64_t operator()(std::uint64_t bits) const {
    if (distance_ == 0) return 0;
    if (distance_ >= kBlock) return -((bits & -bits) << 1);  // all after the first
    // Within 1 byte, then 2, 4, ... up to span_; the usual line limits written out.
    std::uint64_t close = bits << 1;
    if (span_ == 32) {
      close |= close << 1;
      close |= close << 2;
      close |= close << 4;
      close |= close << 8;
      close |= close << 16;
    } else {
      for (unsigned doubling = 0, span = 1; doubling < doublings_; ++doubling, span *= 2) {
        close |= close << span;
      }
    }
    return close | (close << (distance_ - span_));
  }

 private:
  std::size_t distance_;
  std::size_t span_ = 1;
  unsigned doublings_ = 0;
};

// The start of the line after the carriage return at `at` (a line feed after it goes
// with it); the byte after it is in the piece.
inline std::size_t after_line_end(const char* piece, std::size_t at) {
  return at + 1 + (static_cast<unsigned char>(piece[at + 1]) == kLineFeed ? 1 : 0);
}

// What a pass works on: the piece, the lengths asked for, the pass and its sink, and the
// first bytes of the lines the sink asks for.
struct Scan {
  const char* piece;
  std::size_t end;
  std::size_t min_length;
  std::size_t longest;
  PiecePass& pass;
  LineBlockSink& sink;
  FirstBytes first_bytes;
  bool every_first_byte;
  bool carriage_return_before;  // the previous piece's last byte is one
};

constexpr std::size_t kNone = PassedLineFeeds::kNone;

// Where a walk stands: the block it is at, the start of the next line, the lines taken;
// the line feeds of the blocks before `base`, and the first line feed after no carriage
// return with the line feeds before it (kNone while none is seen).
struct Place {
  std::size_t base;
  std::size_t start;
  std::int64_t lines;
  std::int64_t line_feeds = 0;
  std::size_t first_stray = kNone;
  std::int64_t before_first_stray = 0;
};

// Whether the byte before the block at `base` is a carriage return, 1 or 0.
inline std::uint64_t carriage_return_before(const Scan& scan, std::size_t base) {
  if (base == 0) return scan.carriage_return_before ? 1 : 0;
  return static_cast<unsigned char>(scan.piece[base - 1]) == kCarriageReturn ? 1 : 0;
}

// The bits below bit `n` (n < 64).
inline std::uint64_t below(std::size_t n) {
  return (std::uint64_t{1} << n) - 1;
}

// Hands a line to the sink with the pass brought up to date (`line_feeds_before` counts the
// line feeds of the pass before its carriage return at `at`); false when the sink leaves
// it, and the pass is then left before it.
template <class Blocks>
bool hand(const Scan& scan, std::size_t line_start, std::size_t at, std::int64_t lines_taken,
          std::int64_t line_feeds_before) {
  // A line the sink does not ask for by its first byte is only counted, and its unprintable
  // bytes are not.
  if (at == line_start) {
    if (!scan.every_first_byte) return true;
  } else if (const auto first = static_cast<unsigned char>(scan.piece[line_start]);
             first < scan.first_bytes.lowest || first > scan.first_bytes.highest) {
    return true;
  }
  scan.pass.next = after_line_end(scan.piece, at);
  scan.pass.lines = lines_taken;
  scan.pass.line_feeds.line_end = at;
  scan.pass.line_feeds.before_line_end = line_feeds_before;
  if (scan.sink.line(std::string_view(scan.piece + line_start, at - line_start),
                     unprintable_of<Blocks>(scan.piece, line_start, at, scan.end), lines_taken)) {
    return true;
  }
  scan.pass.next = line_start;
  scan.pass.lines = lines_taken - 1;
  return false;
}

// A line of a block taken whole that goes to the sink: found in the blocks first, and
// handed on after them, so that the run over the blocks makes no call and keeps its state
// in registers.
struct FoundLine {
  std::size_t start;
  std::size_t at;  // its carriage return
  std::int64_t lines_taken;
  std::int64_t line_feeds;  // the pass's before `at`
};

// Room for the lines found before they are handed on: more than one block's worth, since
// with a length of 0 asked for every carriage return of a block ends a line for the sink.
constexpr std::size_t kFoundRoom = 2 * kBlock;

// The lines found in a run of blocks taken whole, and where the run ended: at `base`, the
// block it could not take or, when `full` (the room for lines found is spent), the block
// after the last it took.
struct Run {
  Place place;
  FoundLine found[kFoundRoom];
  std::size_t found_count = 0;
  bool full = false;
};

// Adds the candidates of the block at `base` that are long enough to the lines found, and
// gives their count: each one's line starts after the carriage return before it in the
// block, or at `first_start` for the block's first one. `lines` and `line_feeds` count the
// lines and line feeds before the block; `line_feeds_here` are the block's as the run has
// them.
template <class Blocks>
std::size_t find_lines(const char* piece, std::size_t base, std::uint64_t carriage_returns,
                       std::uint64_t line_feeds_here, std::uint64_t candidates,
                       std::size_t first_start, std::size_t min_length, std::int64_t lines,
                       std::int64_t line_feeds, FoundLine* found, std::size_t found_count) {
  const std::uint64_t line_feed = line_feed_mask<Blocks>(line_feeds_here);
  while (candidates != 0) {
    const auto bit = static_cast<unsigned>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    const std::uint64_t before = carriage_returns & ((std::uint64_t{1} << bit) - 1);
    const std::size_t line_start =
        before == 0
            ? first_start
            : after_line_end(piece, base + 63 - static_cast<std::size_t>(std::countl_zero(before)));
    const std::size_t at = base + bit;
    if (at - line_start < min_length) continue;
    found[found_count++] = {
        line_start, at, lines + count<Blocks>(carriage_returns & ((std::uint64_t{2} << bit) - 1)),
        line_feeds + count<Blocks>(line_feed & below(bit))};
  }
  return found_count;
}

// Whether the path makes the masks of a group of blocks at once.
template <class Blocks>
constexpr bool kTakesGroups = requires(const char* group) {
  Blocks::group_masks(group);
};

// Whether a group of blocks is odd by its masks: a NUL or byte 26, a carriage return right
// after a line feed or, with kStrays, a line feed right after no carriage return. The byte
// before each block is the last of the block before it, found in that block's masks; the
// group's byte before is told by `line_feed_before` and `carriage_return_before` (1 or 0).
template <bool kStrays>
[[gnu::always_inline]] inline bool group_is_odd(const GroupMasks& masks,
                                                std::uint64_t line_feed_before,
                                                std::uint64_t carriage_return_before) {
  std::uint64_t odd = 0;
  for (std::size_t block = 0; block < kGroup; ++block) {
    const std::uint64_t carriage_returns = masks.carriage_return[block];
    const std::uint64_t line_feeds = masks.line_feed[block];
    odd |= carriage_returns & ((line_feeds << 1) | line_feed_before);
    if constexpr (kStrays) odd |= line_feeds & ~((carriage_returns << 1) | carriage_return_before);
    line_feed_before = line_feeds >> 63;
    carriage_return_before = carriage_returns >> 63;
  }
  return masks.stop || odd != 0;
}

// Whether every block of a group holds a carriage return.
[[gnu::always_inline]] inline bool each_holds_a_return(const GroupMasks& masks) {
  bool each = true;
  for (std::size_t block = 0; block < kGroup; ++block) each &= masks.carriage_return[block] != 0;
  return each;
}

// group_is_odd, and with kEachReturn also whether a block of the group holds no carriage
// return: the path's own way where it has one.
template <class Blocks, bool kStrays, bool kEachReturn>
[[gnu::always_inline]] inline bool group_stops(const GroupMasks& masks,
                                               std::uint64_t line_feed_before,
                                               std::uint64_t carriage_return_before) {
  if constexpr (requires {
                  Blocks::template group_is_odd<kStrays, kEachReturn>(masks, line_feed_before,
                                                                      carriage_return_before);
                }) {
    return Blocks::template group_is_odd<kStrays, kEachReturn>(masks, line_feed_before,
                                                               carriage_return_before);
  } else {
    return group_is_odd<kStrays>(masks, line_feed_before, carriage_return_before) ||
           (kEachReturn && !each_holds_a_return(masks));
  }
}

// In the counted mode, after a block with a carriage return: the groups from `base` on that
// are not odd and whose every block holds a carriage return, counted as long as they come
// and lie whole before the piece's last block.
template <class Blocks, bool kStrays>
[[gnu::always_inline]] inline CountedGroups count_groups(const char* piece, std::size_t base,
                                                         std::size_t end) {
  CountedGroups counted;
  const auto before = static_cast<unsigned char>(piece[base - 1]);
  std::uint64_t line_feed_before = before == kLineFeed ? 1 : 0;
  std::uint64_t carriage_return_before = before == kCarriageReturn ? 1 : 0;
  std::int64_t lines = 0;
  std::int64_t line_feeds = 0;
  std::uint64_t last_returns = 0;
  for (; end - base > kGroup * kBlock; base += kGroup * kBlock) {
    const GroupMasks masks = Blocks::group_masks(piece + base);
    if (group_stops<Blocks, kStrays, true>(masks, line_feed_before, carriage_return_before)) {
      counted.stopped = true;
      counted.stopped_at = masks;
      break;
    }
    for (std::size_t block = 0; block < kGroup; ++block) {
      lines += count<Blocks>(masks.carriage_return[block]);
      line_feeds += count<Blocks>(masks.line_feed[block]);
    }
    last_returns = masks.carriage_return[kGroup - 1];
    line_feed_before = masks.line_feed[kGroup - 1] >> 63;
    carriage_return_before = last_returns >> 63;
  }
  counted.base = base;
  counted.lines = lines;
  counted.line_feeds = line_feeds;
  counted.last_returns = last_returns;
  return counted;
}

// What the run made of a block: taken whole, left (the run ends before it), or taken as the
// last one (the room for lines found is spent).
enum class Taken { kTaken, kLeft, kLast };

// The run over whole blocks from `run.place` on. It keeps the byte after the last carriage
// return (`after_last`): the line start, or the line feed before it; lengths from it are
// never short of the true ones. Its state stays in locals, kept in registers. It looks at
// the byte before each block, in the piece: it does not take the piece's first block, nor
// one that begins with a carriage return after a line feed (walk_block tells whether that
// line feed is of the line). With kStrays (the pass has not seen a line feed after no
// carriage return) a block with one is left to walk_block, which notes it.
//
// kCounted: the lengths asked for are two blocks or more. A block with a carriage return
// that follows one with another then holds no line long enough for the sink, nor one too
// long: the line that ends first in it began after the last one before it, less than two
// blocks back, and the others lie within it. Such a block is only counted; the last one's
// last carriage return is found when a block is taken the usual way, or the run ends. A
// path that makes the masks of a group of blocks at once has them tested once a group
// there: a group that is odd, or that reaches the piece's last block, is gone over block
// by block, each block's masks made alone.
template <class Blocks, bool kStrays, bool kCounted>
void run_over_whole_blocks(const Scan& scan, const CloseAfter& close_after, Run& run) {
  const char* const piece = scan.piece;
  const std::size_t end = scan.end;
  const std::size_t min_length = scan.min_length;
  const std::size_t longest = scan.longest;
  const std::size_t run_start = run.place.start;
  std::size_t base = run.place.base;
  std::size_t after_last = run_start;
  std::int64_t lines = run.place.lines;
  std::int64_t line_feeds = run.place.line_feeds;
  std::size_t found_count = 0;
  bool after_carriage_return = false;  // the block before `base` is the run's and held one
  std::uint64_t counted_returns = 0;   // the carriage returns of the last block only counted
  std::size_t counted_base = 0;

  // Takes the block at `base`, not odd, by its masks.
  const auto take = [&](std::uint64_t carriage_returns, std::uint64_t line_feeds_here)
      __attribute__((always_inline)) {
    if (kCounted && after_carriage_return && carriage_returns != 0) {
      lines += count<Blocks>(carriage_returns);
      line_feeds += count<Blocks>(line_feeds_here);
      counted_returns = carriage_returns;
      counted_base = base;
      return Taken::kTaken;
    }
    if (kCounted && counted_returns != 0) {
      after_last =
          counted_base + kBlock - static_cast<std::size_t>(std::countl_zero(counted_returns));
      counted_returns = 0;
    }
    if (kCounted) after_carriage_return = carriage_returns != 0;
    if (carriage_returns == 0) {
      line_feeds += count<Blocks>(line_feeds_here);
      return Taken::kTaken;
    }
    const std::size_t first = base + static_cast<std::size_t>(std::countr_zero(carriage_returns));
    const std::size_t last =
        base + 63 - static_cast<std::size_t>(std::countl_zero(carriage_returns));
    if (first - after_last > longest) return Taken::kLeft;
    // The first line by its length from after_last; another one only where the block spans
    // more than the length asked for (seldom, for the usual limits).
    std::uint64_t candidates =
        first - after_last >= min_length ? carriage_returns & -carriage_returns : 0;
    if (last - first > min_length) [[unlikely]] {
      candidates |= carriage_returns & (carriage_returns - 1) & ~close_after(carriage_returns);
    }
    Taken taken = Taken::kTaken;
    if (candidates != 0) [[unlikely]] {
      const std::size_t first_start =
          after_last == run_start ? run_start : after_line_end(piece, after_last - 1);
      found_count =
          find_lines<Blocks>(piece, base, carriage_returns, line_feeds_here, candidates,
                             first_start, min_length, lines, line_feeds, run.found, found_count);
      // Room for another block's lines, or they are handed on first.
      if (found_count > kFoundRoom - kBlock) taken = Taken::kLast;
    }
    lines += count<Blocks>(carriage_returns);
    line_feeds += count<Blocks>(line_feeds_here);
    after_last = last + 1;
    return taken;
  };

  Taken taken = Taken::kTaken;
  if constexpr (kCounted && kTakesGroups<Blocks>) {
    // The blocks go by in groups, until a group is odd (the run ends in it: its blocks are
    // made alone below) or reaches the piece's last block.
    while (base > 0 && end - base > kGroup * kBlock) {
      GroupMasks masks;
      if (after_carriage_return) {
        const CountedGroups counted = Blocks::template counted_groups<kStrays>(piece, base, end);
        if (counted.base != base) {
          lines += counted.lines;
          line_feeds += counted.line_feeds;
          counted_returns = counted.last_returns;
          counted_base = counted.base - kBlock;
          base = counted.base;
        }
        if (!counted.stopped) continue;
        masks = counted.stopped_at;
      } else {
        masks = Blocks::group_masks(piece + base);
      }
      const auto before = static_cast<unsigned char>(piece[base - 1]);
      if (group_stops<Blocks, kStrays, false>(masks, before == kLineFeed ? 1 : 0,
                                              before == kCarriageReturn ? 1 : 0)) {
        break;
      }
      for (std::size_t block = 0; block < kGroup && taken == Taken::kTaken; ++block) {
        taken = take(masks.carriage_return[block], masks.line_feed[block]);
        if (taken == Taken::kTaken) base += kBlock;
      }
      if (taken != Taken::kTaken) break;
    }
  }
  if (taken == Taken::kTaken && base > 0) {
    for (; end - base > kBlock; base += kBlock) {
      const RunMasks masks = run_masks<Blocks, kStrays>(piece + base);
      if (masks.odd != 0) break;
      taken = take(masks.carriage_return, masks.line_feed);
      if (taken != Taken::kTaken) break;
    }
  }
  if (taken == Taken::kLast) {
    run.full = true;
    base += kBlock;
  }
  if (counted_returns != 0) {
    after_last =
        counted_base + kBlock - static_cast<std::size_t>(std::countl_zero(counted_returns));
  }
  run.place.base = base;
  if (after_last != run_start) run.place.start = after_line_end(piece, after_last - 1);
  run.place.lines = lines;
  run.place.line_feeds = line_feeds;
  run.found_count = found_count;
}

// Ends the pass where the walk stands.
inline void end_pass(const Scan& scan, const Place& place) {
  scan.pass.next = place.start;
  scan.pass.lines = place.lines;
}

// Walks the block at `place.base` carriage return by carriage return. Nothing from a NUL
// or byte 26 on is taken: a line that holds one ends after it. False when the pass ends
// here, with the pass brought up to date; true when the block is gone over whole, with its
// line feeds counted.
template <class Blocks>
bool walk_block(const Scan& scan, Place& place) {
  char tail[kBlock];
  const BlockMasks masks = Blocks::classify(block_at(scan.piece, place.base, scan.end, tail));
  const std::uint64_t line_feeds = masks.line_feed;
  if (place.first_stray == kNone) {
    const std::uint64_t strays =
        line_feeds & ~((masks.carriage_return << 1) | carriage_return_before(scan, place.base));
    if (strays != 0) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(strays));
      place.first_stray = place.base + bit;
      place.before_first_stray = place.line_feeds + count<Blocks>(line_feeds & below(bit));
    }
  }
  std::uint64_t carriage_returns = masks.carriage_return;
  if (masks.stop != 0) carriage_returns &= (masks.stop & -masks.stop) - 1;
  while (carriage_returns != 0) {
    const std::size_t at =
        place.base + static_cast<std::size_t>(std::countr_zero(carriage_returns));
    carriage_returns &= carriage_returns - 1;
    if (at > place.start && static_cast<unsigned char>(scan.piece[at - 1]) == kLineFeed) continue;
    if (at + 1 >= scan.end || at - place.start > scan.longest) {
      end_pass(scan, place);
      return false;
    }
    ++place.lines;
    if (at - place.start >= scan.min_length &&
        !hand<Blocks>(scan, place.start, at, place.lines,
                      place.line_feeds + count<Blocks>(line_feeds & below(at - place.base)))) {
      return false;
    }
    place.start = after_line_end(scan.piece, at);
  }
  if (masks.stop == 0) {
    place.line_feeds += count<Blocks>(line_feeds);
    return true;
  }
  end_pass(scan, place);
  return false;
}

// The walk over the blocks from `place` on, until the pass ends.
template <class Blocks>
void walk_blocks(const Scan& scan, const CloseAfter& close_after, Place& place) {
  while (place.base < scan.end) {
    if (scan.longest >= kBlock) {
      Run run;
      run.place = place;
      const bool counted = scan.min_length >= 2 * kBlock && scan.longest >= 2 * kBlock;
      if (place.first_stray == kNone) {
        if (counted) {
          run_over_whole_blocks<Blocks, true, true>(scan, close_after, run);
        } else {
          run_over_whole_blocks<Blocks, true, false>(scan, close_after, run);
        }
      } else if (counted) {
        run_over_whole_blocks<Blocks, false, true>(scan, close_after, run);
      } else {
        run_over_whole_blocks<Blocks, false, false>(scan, close_after, run);
      }
      place = run.place;
      for (std::size_t i = 0; i < run.found_count; ++i) {
        const FoundLine& line = run.found[i];
        if (!hand<Blocks>(scan, line.start, line.at, line.lines_taken, line.line_feeds)) return;
      }
      if (run.full) continue;  // the walk goes on after the last block taken whole
    }
    if (!walk_block<Blocks>(scan, place)) return;
    place.base += kBlock;
  }
  end_pass(scan, place);
}

template <class Blocks>
void walk(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
          PiecePass& pass, LineBlockSink& sink) {
  const FirstBytes first_bytes = sink.first_bytes();
  const Scan scan{piece,
                  end,
                  min_length,
                  longest,
                  pass,
                  sink,
                  first_bytes,
                  first_bytes.lowest == 0 && first_bytes.highest == 255,
                  pass.line_feeds.carriage_return_before};
  const CloseAfter close_after(min_length);
  Place place{pass.next, pass.next, pass.lines};
  walk_blocks<Blocks>(scan, close_after, place);
  PassedLineFeeds& line_feeds = pass.line_feeds;
  line_feeds.upto = std::min(place.base, end);
  line_feeds.count = place.line_feeds;
  line_feeds.first_stray = place.first_stray;
  line_feeds.before_first_stray = place.before_first_stray;
}

#ifdef FBWIDTH_X86_BLOCKS

template <bool kStrays>
CountedGroups Sse2Blocks::counted_groups(const char* piece, std::size_t base, std::size_t end) {
  return count_groups<Sse2Blocks, kStrays>(piece, base, end);
}

template <bool kStrays>
CountedGroups Avx2Blocks::counted_groups(const char* piece, std::size_t base, std::size_t end) {
  return count_groups<Avx2Blocks, kStrays>(piece, base, end);
}

#endif

void walk_portable(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
                   PiecePass& pass, LineBlockSink& sink) {
  walk<PortableBlocks>(piece, end, min_length, longest, pass, sink);
}

#ifdef FBWIDTH_X86_BLOCKS

void walk_sse2(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
               PiecePass& pass, LineBlockSink& sink) {
  walk<Sse2Blocks>(piece, end, min_length, longest, pass, sink);
}

// Each path is the walk compiled whole for its instruction set (flatten inlines the
// classification into it), and picked at run time: the binary itself is built for any
// x86-64. Target attributes and the compiler's CPU check do this with a few lines per path
// and no library.
[[gnu::target("avx2,bmi,popcnt"), gnu::flatten]] void walk_avx2(const char* piece, std::size_t end,
                                                                std::size_t min_length,
                                                                std::size_t longest,
                                                                PiecePass& pass,
                                                                LineBlockSink& sink) {
  walk<Avx2Blocks>(piece, end, min_length, longest, pass, sink);
}

[[gnu::target("avx512f,avx512bw,bmi,popcnt"), gnu::flatten]] void walk_avx512(
    const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
    PiecePass& pass, LineBlockSink& sink) {
  walk<Avx512Blocks>(piece, end, min_length, longest, pass, sink);
}

#endif

#ifdef FBWIDTH_NEON_BLOCKS

void walk_neon(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
               PiecePass& pass, LineBlockSink& sink) {
  walk<NeonBlocks>(piece, end, min_length, longest, pass, sink);
}

#endif

using Walk = void (*)(const char*, std::size_t, std::size_t, std::size_t, PiecePass&,
                      LineBlockSink&);

Walk walk_of(BlockPath path) {
  switch (path) {
#ifdef FBWIDTH_X86_BLOCKS
    case BlockPath::kSse2:
      return walk_sse2;
    case BlockPath::kAvx2:
      return walk_avx2;
    case BlockPath::kAvx512:
      return walk_avx512;
#endif
#ifdef FBWIDTH_NEON_BLOCKS
    case BlockPath::kNeon:
      return walk_neon;
#endif
    default:
      return walk_portable;
  }
}

// This architecture's paths, the fastest first; the portable one, last, every CPU has.
constexpr BlockPath kPathsFastestFirst[] = {
#ifdef FBWIDTH_X86_BLOCKS
    BlockPath::kAvx512,   BlockPath::kAvx2, BlockPath::kSse2,
#endif
#ifdef FBWIDTH_NEON_BLOCKS
    BlockPath::kNeon,
#endif
    BlockPath::kPortable,
};

}  // namespace

const char* block_path_name(BlockPath path) {
  switch (path) {
    case BlockPath::kPortable:
      return "portable";
    case BlockPath::kSse2:
      return "sse2";
    case BlockPath::kAvx2:
      return "avx2";
    case BlockPath::kAvx512:
      return "avx512";
    case BlockPath::kNeon:
      return "neon";
  }
  return "?";
}

bool block_path_available(BlockPath path) {
  [[maybe_unused]] static const platform::VectorUnits units = platform::vector_units();
  switch (path) {
    case BlockPath::kPortable:
      return true;
#ifdef FBWIDTH_X86_BLOCKS
    case BlockPath::kSse2:
      return units.sse2;
    case BlockPath::kAvx2:
      return units.avx2;
    case BlockPath::kAvx512:
      return units.avx512bw;
#endif
#ifdef FBWIDTH_NEON_BLOCKS
    case BlockPath::kNeon:
      return units.advanced_simd;
#endif
    default:
      return false;
  }
}

BlockPath block_path_for(const char* asked) {
  // From the path asked for (or the fastest, when it names none of this architecture's)
  // down to the first one the CPU has.
  std::size_t from = 0;
  for (std::size_t i = 0; asked != nullptr && i < std::size(kPathsFastestFirst); ++i) {
    if (std::string_view(asked) == block_path_name(kPathsFastestFirst[i])) from = i;
  }
  for (std::size_t i = from; i < std::size(kPathsFastestFirst); ++i) {
    if (block_path_available(kPathsFastestFirst[i])) return kPathsFastestFirst[i];
  }
  return BlockPath::kPortable;
}

BlockPath best_block_path() {
  static const BlockPath best = block_path_for(platform::block_path_asked());
  return best;
}

void take_whole_lines(const char* piece, std::size_t end, std::size_t min_length,
                      std::size_t longest, PiecePass& pass, LineBlockSink& sink) {
  static const Walk best = walk_of(best_block_path());
  best(piece, end, min_length, longest, pass, sink);
}

void take_whole_lines(BlockPath path, const char* piece, std::size_t end, std::size_t min_length,
                      std::size_t longest, PiecePass& pass, LineBlockSink& sink) {
  walk_of(path)(piece, end, min_length, longest, pass, sink);
}

}  // namespace fbwidth::files
