// SPDX-License-Identifier: MIT
#include "files/line_blocks.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define FBWIDTH_X86_BLOCKS 1
#endif

namespace fbwidth::files {

namespace {

// What a block of 64 bytes holds, one bit per byte (bit i for byte i).
struct BlockMasks {
  std::uint64_t carriage_return = 0;
  std::uint64_t line_feed = 0;
  std::uint64_t stop = 0;         // NUL or byte 26: read one line takes such a line
  std::uint64_t unprintable = 0;  // code below 32 or above 125
};

constexpr std::size_t kBlock = 64;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfFileMark = 26;

// ---------------------------------------------------------------------------------------
// The portable path: eight 64-bit words per block, each byte tested without a carry into
// its neighbour.

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;

// The high bit of every byte of the word that is zero.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

// The high bit of every byte of the word equal to the code.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char code) {
  return zero_bytes(word ^ (kEachByte * code));
}

// The high bit of every byte of the word with a code below 32 or above 125.
constexpr std::uint64_t unprintable_bytes(std::uint64_t word) {
  const std::uint64_t low = word & kLowBits;
  const std::uint64_t below_32 = ~((low + kEachByte * 0x60) | word) & kHighBits;
  const std::uint64_t above_125 = ((low + kEachByte * 0x02) | word) & kHighBits;
  return below_32 | above_125;
}

// The eight high bits of the word's bytes as eight bits, byte 0 in bit 0.
constexpr std::uint64_t gathered(std::uint64_t high_bits) {
  return ((high_bits >> 7) * 0x0102040810204080) >> 56;
}

struct PortableBlocks {
  // A count of set bits without the CPU's popcount instruction.
  static int count(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((bits * kEachByte) >> 56);
  }

  static BlockMasks classify(const char* block) {
    BlockMasks masks;
    for (unsigned word_index = 0; word_index < kBlock / 8; ++word_index) {
      std::uint64_t word = 0;
      std::memcpy(&word, block + word_index * 8, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      const unsigned shift = word_index * 8;
      masks.unprintable |= gathered(unprintable_bytes(word)) << shift;
      // Carriage returns, line feeds, NULs and byte 26 are all below 32: most words have none.
      if ((~(((word & kLowBits) + kEachByte * 0x60) | word) & kHighBits) == 0) continue;
      masks.carriage_return |= gathered(bytes_equal(word, kCarriageReturn)) << shift;
      masks.line_feed |= gathered(bytes_equal(word, kLineFeed)) << shift;
      masks.stop |= gathered(zero_bytes(word) | bytes_equal(word, kEndOfFileMark)) << shift;
    }
    return masks;
  }
};

#ifdef FBWIDTH_X86_BLOCKS

// ---------------------------------------------------------------------------------------
// SSE2, which every x86-64 CPU has: four 16-byte quarters. Bytes compare as signed: codes
// 128 to 255 are below 32 there.

struct Sse2Blocks {
  static int count(std::uint64_t bits) { return PortableBlocks::count(bits); }

  // The bits of the bytes that `test` marks in each quarter, joined.
  template <typename Test>
  static std::uint64_t bits_of(const __m128i (&quarters)[4], Test test) {
    std::uint64_t bits = 0;
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      bits |= static_cast<std::uint64_t>(
                  static_cast<std::uint16_t>(_mm_movemask_epi8(test(quarters[quarter]))))
              << (16 * quarter);
    }
    return bits;
  }

  static BlockMasks classify(const char* block) {
    __m128i quarters[4];
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      quarters[quarter] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * quarter));
    }
    const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i nul = _mm_setzero_si128();
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
    const __m128i code_32 = _mm_set1_epi8(32);
    const __m128i code_125 = _mm_set1_epi8(125);
    BlockMasks masks;
    masks.carriage_return =
        bits_of(quarters, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, carriage_return); });
    masks.line_feed =
        bits_of(quarters, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, line_feed); });
    masks.stop = bits_of(quarters, [&](__m128i bytes) {
      return _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, mark));
    });
    masks.unprintable = bits_of(quarters, [&](__m128i bytes) {
      return _mm_or_si128(_mm_cmpgt_epi8(code_32, bytes), _mm_cmpgt_epi8(bytes, code_125));
    });
    return masks;
  }
};

// ---------------------------------------------------------------------------------------
// AVX2: two 32-byte halves. Bytes compare as signed: codes 128 to 255 are below 32 there.

[[gnu::target("avx2")]] inline std::uint64_t joined(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

struct Avx2Blocks {
  static int count(std::uint64_t bits) { return std::popcount(bits); }

  [[gnu::target("avx2")]] static BlockMasks classify(const char* block) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const __m256i carriage_return = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m256i line_feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
    const __m256i nul = _mm256_setzero_si256();
    const __m256i mark = _mm256_set1_epi8(static_cast<char>(kEndOfFileMark));
    const __m256i code_32 = _mm256_set1_epi8(32);
    const __m256i code_125 = _mm256_set1_epi8(125);
    BlockMasks masks;
    masks.carriage_return =
        joined(_mm256_cmpeq_epi8(low, carriage_return), _mm256_cmpeq_epi8(high, carriage_return));
    masks.line_feed = joined(_mm256_cmpeq_epi8(low, line_feed), _mm256_cmpeq_epi8(high, line_feed));
    masks.stop =
        joined(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, mark)),
               _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, mark)));
    masks.unprintable = joined(
        _mm256_or_si256(_mm256_cmpgt_epi8(code_32, low), _mm256_cmpgt_epi8(low, code_125)),
        _mm256_or_si256(_mm256_cmpgt_epi8(code_32, high), _mm256_cmpgt_epi8(high, code_125)));
    return masks;
  }
};

// ---------------------------------------------------------------------------------------
// AVX-512 (BW): one 64-byte register, the compares give the masks directly.

struct Avx512Blocks {
  static int count(std::uint64_t bits) { return std::popcount(bits); }

  [[gnu::target("avx512f,avx512bw")]] static BlockMasks classify(const char* block) {
    const __m512i bytes = _mm512_loadu_si512(block);
    BlockMasks masks;
    masks.carriage_return =
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kCarriageReturn)));
    masks.line_feed = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kLineFeed)));
    masks.stop = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
                 _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kEndOfFileMark)));
    masks.unprintable = _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(32)) |
                        _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(125));
    return masks;
  }
};

#endif

// ---------------------------------------------------------------------------------------
// The walk over the masks, the same for every path.
//
// A block where every carriage return surely ends a line (none comes after a line feed, no
// NUL or byte 26, not the piece's last block) is taken whole: its lines are counted by
// popcount, and only a line that may be long enough for the sink is looked at: the first
// by its distance from the previous carriage return, the others only where the block spans
// more than `min_length` bytes, by the carriage returns with no other one that close
// before them. Any other block is walked carriage return by carriage return: one ends the
// line unless the byte before it is a line feed of the same line (a line feed taken with
// the previous line's carriage return is not).

// The masks of the block at `base`, also of a block cut short by the end of the piece
// (filled up with a printable byte).
template <class Blocks>
[[gnu::always_inline]] inline BlockMasks masks_at(const char* piece, std::size_t base,
                                                  std::size_t end) {
  if (end - base >= kBlock) return Blocks::classify(piece + base);
  char tail[kBlock];
  std::memset(tail, 'x', sizeof tail);
  std::memcpy(tail, piece + base, end - base);
  return Blocks::classify(tail);
}

// The unprintable bytes of piece[start, at), counted over the masks of its blocks.
template <class Blocks>
std::int64_t unprintable_of(const char* piece, std::size_t start, std::size_t at, std::size_t end) {
  std::int64_t count = 0;
  for (std::size_t base = start; base < at; base += kBlock) {
    std::uint64_t unprintable = masks_at<Blocks>(piece, base, end).unprintable;
    if (at - base < kBlock) unprintable &= (std::uint64_t{1} << (at - base)) - 1;
    count += Blocks::count(unprintable);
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

// A line of a block taken whole that goes to the sink: found in the blocks first, and
// handed on after them, so that the run over the blocks makes no call and keeps its state
// in registers.
struct FoundLine {
  std::size_t start;
  std::size_t at;  // its carriage return
  std::int64_t lines_taken;
};

// Room for the lines found before they are handed on: more than one block's worth, since
// with a length of 0 asked for every carriage return of a block ends a line for the sink.
constexpr std::size_t kFoundRoom = 2 * kBlock;

template <class Blocks>
void walk(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
          PiecePass& pass, LineBlockSink& sink) {
  std::size_t start = pass.next;
  std::int64_t lines = pass.lines;
  const CloseAfter close_after(min_length);
  // Hands a line to the sink with the pass brought up to date; false when the sink leaves
  // it, and the pass is then left before it.
  auto hand = [&](std::size_t line_start, std::size_t at, std::int64_t lines_taken) {
    pass.next = after_line_end(piece, at);
    pass.lines = lines_taken;
    if (sink.line(std::string_view(piece + line_start, at - line_start),
                  unprintable_of<Blocks>(piece, line_start, at, end), lines_taken)) {
      return true;
    }
    pass.next = line_start;
    pass.lines = lines_taken - 1;
    return false;
  };
  FoundLine found[kFoundRoom];

  for (std::size_t base = start; base < end; base += kBlock) {
    // Blocks where every carriage return surely ends a line: their lines are counted, and
    // only those that may be long enough are handed on. The run keeps the byte after the
    // last carriage return (`after_last`): the line start, or the line feed before it.
    if (longest >= kBlock) {
      std::size_t after_last = start;
      bool start_known = true;
      std::uint64_t line_feed_last =
          base > start && static_cast<unsigned char>(piece[base - 1]) == kLineFeed ? 1 : 0;
      std::size_t found_count = 0;
      bool room_left = true;
      for (; end - base > kBlock; base += kBlock) {
        const BlockMasks masks = Blocks::classify(piece + base);
        const std::uint64_t carriage_returns = masks.carriage_return;
        if (masks.stop != 0 ||
            (carriage_returns & ((masks.line_feed << 1) | line_feed_last)) != 0) {
          break;
        }
        line_feed_last = masks.line_feed >> 63;
        if (carriage_returns == 0) continue;
        // Lengths from after_last are never short of the true ones.
        const std::size_t first =
            base + static_cast<std::size_t>(std::countr_zero(carriage_returns));
        const std::size_t last =
            base + 63 - static_cast<std::size_t>(std::countl_zero(carriage_returns));
        if (first - after_last > longest) break;
        // The first line by its length from after_last; another one only where the block
        // spans more than the length asked for (seldom, for the usual limits).
        std::uint64_t candidates =
            first - after_last >= min_length ? carriage_returns & -carriage_returns : 0;
        if (last - first > min_length) {
          candidates |= carriage_returns & (carriage_returns - 1) & ~close_after(carriage_returns);
        }
        while (candidates != 0) {
          const auto bit = static_cast<unsigned>(std::countr_zero(candidates));
          candidates &= candidates - 1;
          const std::size_t at = base + bit;
          const std::uint64_t before = carriage_returns & ((std::uint64_t{1} << bit) - 1);
          const std::size_t line_start =
              before != 0
                  ? after_line_end(piece,
                                   base + 63 - static_cast<std::size_t>(std::countl_zero(before)))
              : start_known ? start
                            : after_line_end(piece, after_last - 1);
          if (at - line_start < min_length) continue;
          found[found_count++] = {
              line_start, at,
              lines + Blocks::count(carriage_returns & ((std::uint64_t{2} << bit) - 1))};
        }
        lines += Blocks::count(carriage_returns);
        after_last = last + 1;
        start_known = false;
        // Room for another block's lines, or they are handed on first.
        if (found_count > kFoundRoom - kBlock) {
          room_left = false;
          break;
        }
      }
      for (std::size_t i = 0; i < found_count; ++i) {
        if (!hand(found[i].start, found[i].at, found[i].lines_taken)) return;
      }
      if (!start_known) start = after_line_end(piece, after_last - 1);
      // The block the run stopped after is taken whole: the run goes on after it.
      if (!room_left) continue;
    }

    // Any other block, carriage return by carriage return. Nothing from a NUL or byte 26 on
    // is taken: a line that holds one ends after it.
    const BlockMasks masks = masks_at<Blocks>(piece, base, end);
    std::uint64_t carriage_returns = masks.carriage_return;
    if (masks.stop != 0) carriage_returns &= (masks.stop & -masks.stop) - 1;
    while (carriage_returns != 0) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(carriage_returns));
      carriage_returns &= carriage_returns - 1;
      if (at > start && static_cast<unsigned char>(piece[at - 1]) == kLineFeed) continue;
      if (at + 1 >= end || at - start > longest) {
        pass.next = start;
        pass.lines = lines;
        return;
      }
      ++lines;
      if (at - start >= min_length && !hand(start, at, lines)) return;
      start = after_line_end(piece, at);
    }
    if (masks.stop != 0) break;
  }
  pass.next = start;
  pass.lines = lines;
}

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
    default:
      return walk_portable;
  }
}

}  // namespace

bool block_path_available(BlockPath path) {
  switch (path) {
    case BlockPath::kPortable:
      return true;
#ifdef FBWIDTH_X86_BLOCKS
    case BlockPath::kSse2:
      return true;  // part of x86-64 itself
    case BlockPath::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("popcnt");
    case BlockPath::kAvx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
#endif
    default:
      return false;
  }
}

BlockPath best_block_path() {
  static const BlockPath best = block_path_available(BlockPath::kAvx512) ? BlockPath::kAvx512
                                : block_path_available(BlockPath::kAvx2) ? BlockPath::kAvx2
                                : block_path_available(BlockPath::kSse2) ? BlockPath::kSse2
                                                                         : BlockPath::kPortable;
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
