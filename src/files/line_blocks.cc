#include "files/line_blocks.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FBWIDTH_X86_BLOCKS 1
#endif

namespace fbwidth::files {

namespace {

// What a block of 64 bytes holds, one bit per byte (bit i for byte i).
struct BlockMasks {
  std::uint64_t carriage_return = 0;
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
      masks.carriage_return |= gathered(bytes_equal(word, kCarriageReturn)) << shift;
      masks.stop |= gathered(zero_bytes(word) | bytes_equal(word, kEndOfFileMark)) << shift;
      masks.unprintable |= gathered(unprintable_bytes(word)) << shift;
    }
    return masks;
  }
};

#ifdef FBWIDTH_X86_BLOCKS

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
    const __m256i nul = _mm256_setzero_si256();
    const __m256i mark = _mm256_set1_epi8(static_cast<char>(kEndOfFileMark));
    const __m256i code_32 = _mm256_set1_epi8(32);
    const __m256i code_125 = _mm256_set1_epi8(125);
    BlockMasks masks;
    masks.carriage_return =
        joined(_mm256_cmpeq_epi8(low, carriage_return), _mm256_cmpeq_epi8(high, carriage_return));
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
    masks.stop = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
                 _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kEndOfFileMark)));
    masks.unprintable = _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(32)) |
                        _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(125));
    return masks;
  }
};

#endif

// ---------------------------------------------------------------------------------------
// The walk over the masks, the same for every path. Each carriage return is looked at in
// turn: it ends the line unless the byte before it is a line feed of the same line (a line
// feed taken with the previous line's carriage return is not). The unprintable count of a
// line is the difference of two running counts, one popcount per line end.

template <class Blocks>
void walk(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
          PiecePass& pass, LineBlockSink& sink) {
  std::size_t start = pass.next;
  std::int64_t lines = pass.lines;
  // Unprintable bytes from where the walk began up to the block at hand, and up to the
  // start of the line at hand.
  std::int64_t unprintable_to_block = 0;
  std::int64_t unprintable_to_start = 0;
  for (std::size_t base = start; base < end; base += kBlock) {
    BlockMasks masks;
    if (end - base >= kBlock) {
      masks = Blocks::classify(piece + base);
    } else {
      char tail[kBlock];  // the rest of the piece, filled up with a printable byte
      std::memset(tail, 'x', sizeof tail);
      std::memcpy(tail, piece + base, end - base);
      masks = Blocks::classify(tail);
    }
    std::uint64_t carriage_returns = masks.carriage_return;
    // Nothing from a NUL or byte 26 on is taken: a line that holds one ends after it.
    if (masks.stop != 0) carriage_returns &= (masks.stop & -masks.stop) - 1;

    while (carriage_returns != 0) {
      const auto bit = static_cast<unsigned>(std::countr_zero(carriage_returns));
      carriage_returns &= carriage_returns - 1;
      const std::size_t at = base + bit;
      if (at > start && static_cast<unsigned char>(piece[at - 1]) == kLineFeed) continue;
      const std::size_t length = at - start;
      if (at + 1 >= end || length > longest) {
        pass.next = start;
        pass.lines = lines;
        return;
      }
      const std::int64_t unprintable_to_end =
          unprintable_to_block + Blocks::count(masks.unprintable & ((std::uint64_t{1} << bit) - 1));
      const std::size_t next =
          static_cast<unsigned char>(piece[at + 1]) == kLineFeed ? at + 2 : at + 1;
      ++lines;
      if (length >= min_length) {
        pass.next = next;
        pass.lines = lines;
        if (!sink.line(std::string_view(piece + start, length),
                       unprintable_to_end - unprintable_to_start, lines)) {
          pass.next = start;  // the line is left to the next pass
          pass.lines = lines - 1;
          return;
        }
      }
      // The carriage return and the line feed taken with it are unprintable.
      unprintable_to_start = unprintable_to_end + static_cast<std::int64_t>(next - at);
      start = next;
    }
    if (masks.stop != 0) break;
    unprintable_to_block += Blocks::count(masks.unprintable);
  }
  pass.next = start;
  pass.lines = lines;
}

void walk_portable(const char* piece, std::size_t end, std::size_t min_length, std::size_t longest,
                   PiecePass& pass, LineBlockSink& sink) {
  walk<PortableBlocks>(piece, end, min_length, longest, pass, sink);
}

#ifdef FBWIDTH_X86_BLOCKS

// Each path is the walk compiled whole for its instruction set (flatten inlines the
// classification into it), and picked at run time: the binary itself is built for any CPU.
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
