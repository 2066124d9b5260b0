// SPDX-License-Identifier: MIT
// floor: what a run of fbwidth on a board of the board generator cannot go below. It opens
// and reads the same files in the same requests (each area file, then its FILES.BBS in
// pieces of 128 KiB until a piece comes back short) and writes the same bytes: each area's
// processing line and each long entry with its line end to the standard output, in blocks
// of 64 KiB, and to the report, in requests of 256 KiB. It scans nothing: where the long
// entries lie was found beforehand, and each one is copied out of the piece it was read
// into. Before its first file it reads the host's lock table, /proc/locks, once to its end:
// every run asks it once whether another program holds a file of the board, and no exact
// run can go without that read (the host makes the first read after a quiet moment wait for
// its lock table's readers to drain, some milliseconds on an idle machine).
//
// With --exact it also does what no exact run can leave out, and nothing more: the system
// calls fbwidth's rules make beside the reads (the status of each file opened, for its
// identity and kind; the look for a FILES.BBS's lower-case twin; each file read until a read
// gives nothing; the lock table read twice where it takes more than one read), and every
// byte of every FILES.BBS looked at for the four codes that shape a line (carriage return,
// line feed, NUL, byte 26), its lines and line feeds counted and a carriage return right
// after a line feed or a line feed after none noted, 256 bytes at a time with AVX2 where
// the CPU has it. It still finds no long entry: the plan says where they are.
//
//   floor --plan LIMIT DRIVE_C PLAN   finds the areas and long entries of a board (drive C
//                                     of make_board's board) under the line limit, into PLAN
//   floor [--exact] PLAN REPORT       the timed run: appends its block to REPORT
//   floor --lock-table ROUNDS         prints the median milliseconds of one reading of the
//                                     host's lock table to its end, read ROUNDS times in a row
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kPiece = 128 * 1024;        // fbwidth's read requests
constexpr std::size_t kScreenBlock = 64 * 1024;   // its standard output's blocks
constexpr std::size_t kReportBlock = 256 * 1024;  // its report's large requests
constexpr int kRecordOffset = 130;  // where the directory stands in a SYSTEM.DEF area file

// A long entry: where it starts in its FILES.BBS and its length without the line end.
struct Entry {
  std::uint64_t offset;
  std::uint32_t length;
};

// One area of the plan.
struct Area {
  std::string area_file;   // host path
  std::string files_list;  // host path
  std::string processing;  // the processing line, without its line end
  std::vector<Entry> entries;
};

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "floor: " << why << "\n";
  std::exit(2);
}

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The long entries of a FILES.BBS under the limit: a capital letter first, and more
// printable characters (codes 32 to 125) than the limit.
std::vector<Entry> entries_over_limit(const std::string& text, int limit) {
  std::vector<Entry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    long printable = 0;
    for (const char c : line) {
      const auto code = static_cast<unsigned char>(c);
      printable += code >= 32 && code <= 125 ? 1 : 0;
    }
    if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z' && printable > limit) {
      entries.push_back({start, static_cast<std::uint32_t>(line.size())});
    }
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return entries;
}

template <typename T>
void put(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_text(std::ofstream& out, const std::string& text) {
  put(out, static_cast<std::uint32_t>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int make_plan(int limit, const std::string& drive, const std::string& plan_path) {
  std::ofstream plan(plan_path, std::ios::binary);
  std::vector<Area> areas;
  for (int number = 1; number <= 255; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/BBS/system%02x.dat", number);
    const std::string area_file = drive + name;
    if (::access(area_file.c_str(), R_OK) != 0) continue;
    const std::string record = whole_file(area_file);
    // "C:\FILES\AREAnn\" at the record offset: the host directory below drive C.
    std::string directory = record.substr(kRecordOffset);
    directory.resize(std::strlen(directory.c_str()));
    if (directory.size() < 3) fail("no directory in " + area_file);
    std::string host = directory.substr(2);
    std::replace(host.begin(), host.end(), '\\', '/');
    Area area;
    area.area_file = area_file;
    area.files_list = drive + host + "FILES.BBS";
    area.processing = "Processing area: " + std::to_string(number) + " " + directory + "files.bbs";
    area.entries = entries_over_limit(whole_file(area.files_list), limit);
    areas.push_back(std::move(area));
  }
  put(plan, static_cast<std::uint32_t>(areas.size()));
  for (const Area& area : areas) {
    put_text(plan, area.area_file);
    put_text(plan, area.files_list);
    put_text(plan, area.processing);
    put(plan, static_cast<std::uint64_t>(area.entries.size()));
    plan.write(reinterpret_cast<const char*>(area.entries.data()),
               static_cast<std::streamsize>(area.entries.size() * sizeof(Entry)));
  }
  return plan ? 0 : 2;
}

// Reads the plan as make_plan wrote it.
std::vector<Area> read_plan(const std::string& path) {
  const std::string bytes = whole_file(path);
  std::size_t at = 0;
  const auto take = [&](void* into, std::size_t size) {
    if (bytes.size() - at < size) fail("the plan " + path + " is cut short");
    std::memcpy(into, bytes.data() + at, size);
    at += size;
  };
  const auto take_text = [&] {
    std::uint32_t size = 0;
    take(&size, sizeof size);
    std::string text(size, '\0');
    take(text.data(), size);
    return text;
  };
  std::uint32_t count = 0;
  take(&count, sizeof count);
  std::vector<Area> areas(count);
  for (Area& area : areas) {
    area.area_file = take_text();
    area.files_list = take_text();
    area.processing = take_text();
    std::uint64_t entries = 0;
    take(&entries, sizeof entries);
    area.entries.resize(static_cast<std::size_t>(entries));
    take(area.entries.data(), static_cast<std::size_t>(entries) * sizeof(Entry));
  }
  return areas;
}

// Bytes gathered and written in requests of one size, the rest at the end.
class Output {
 public:
  Output(int fd, std::size_t block) : fd_(fd), block_(block), bytes_(new char[block]) {}
  ~Output() { write_out(); }

  void add(const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t take = std::min(size, block_ - used_);
      std::memcpy(bytes_.get() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      if (used_ == block_) write_out();
    }
  }
  void add(std::string_view text) { add(text.data(), text.size()); }

  void write_out() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t wrote = ::write(fd_, bytes_.get() + done, used_ - done);
      if (wrote <= 0) fail("a write failed");
      done += static_cast<std::size_t>(wrote);
    }
    used_ = 0;
  }

 private:
  int fd_;
  std::size_t block_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
};

// What an exact scan counts of the pieces it looks at.
struct Tally {
  std::uint64_t lines = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t odd = 0;  // blocks with a NUL, a byte 26 or a line end out of the usual order
};

// The four codes of every byte of a piece looked at a byte at a time.
void tally_bytes(const unsigned char* bytes, std::size_t size, Tally& tally) {
  unsigned char before = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char code = bytes[i];
    tally.lines += code == 13 ? 1 : 0;
    tally.line_feeds += code == 10 ? 1 : 0;
    tally.odd +=
        code == 0 || code == 26 || (code == 13 && before == 10) || (code == 10 && before != 13) ? 1
                                                                                                : 0;
    before = code;
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] std::uint64_t mask_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// The same with AVX2, four 64-byte blocks at a time: the carriage returns' and line feeds'
// masks of each block counted, the NULs and bytes 26 gathered in one register and the line
// ends out of order on the masks, each looked at once a group.
[[gnu::target("avx2,popcnt")]] void tally_blocks(const unsigned char* bytes, std::size_t size,
                                                 Tally& tally) {
  const __m256i carriage_return = _mm256_set1_epi8(13);
  const __m256i line_feed = _mm256_set1_epi8(10);
  const __m256i mark = _mm256_set1_epi8(26);
  const __m256i nul = _mm256_setzero_si256();
  std::uint64_t line_feed_before = 0;
  std::uint64_t carriage_return_before = 1;
  // Kept in registers: the piece's bytes could alias the tally.
  std::uint64_t lines = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t odd_groups = 0;
  std::size_t at = 0;
  for (; size - at >= 256; at += 256) {
    __m256i stops = nul;
    std::uint64_t odd = 0;
    for (std::size_t block = at; block < at + 256; block += 64) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + block));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + block + 32));
      stops = _mm256_or_si256(
          stops, _mm256_or_si256(
                     _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, mark)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, mark))));
      const std::uint64_t returns = mask_of(_mm256_cmpeq_epi8(low, carriage_return),
                                            _mm256_cmpeq_epi8(high, carriage_return));
      const std::uint64_t feeds =
          mask_of(_mm256_cmpeq_epi8(low, line_feed), _mm256_cmpeq_epi8(high, line_feed));
      odd |= (returns & ((feeds << 1) | line_feed_before)) |
             (feeds & ~((returns << 1) | carriage_return_before));
      line_feed_before = feeds >> 63;
      carriage_return_before = returns >> 63;
      lines += static_cast<std::uint64_t>(std::popcount(returns));
      line_feeds += static_cast<std::uint64_t>(std::popcount(feeds));
    }
    odd_groups += (odd != 0 || !_mm256_testz_si256(stops, stops)) ? 1 : 0;
  }
  tally.lines += lines;
  tally.line_feeds += line_feeds;
  tally.odd += odd_groups;
  tally_bytes(bytes + at, size - at, tally);
}
#endif

void tally_piece(const char* data, std::size_t size, Tally& tally) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    tally_blocks(bytes, size, tally);
    return;
  }
#endif
  tally_bytes(bytes, size, tally);
}

// Reads a file in pieces until one comes back short (exact: until a read gives nothing, the
// file's status asked after its open); `piece(data, size, offset)` for each.
template <typename Piece>
void read_pieces(const std::string& path, char* buffer, bool exact, Piece piece) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + path);
  struct stat status = {};
  if (exact && ::fstat(fd, &status) != 0) fail("cannot ask the status of " + path);
  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kPiece);
    if (got < 0) fail("cannot read " + path);
    if (got == 0) break;
    piece(buffer, static_cast<std::size_t>(got), offset);
    offset += static_cast<std::uint64_t>(got);
    if (!exact && static_cast<std::size_t>(got) < kPiece) break;
  }
  ::close(fd);
}

// Whether a FILES.BBS has a twin spelt in lower case beside it, asked as a run asks it.
void look_for_twin(const std::string& files_list) {
  std::string twin = files_list;
  const std::size_t name = twin.rfind('/') + 1;
  std::transform(twin.begin() + static_cast<std::ptrdiff_t>(name), twin.end(),
                 twin.begin() + static_cast<std::ptrdiff_t>(name),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  struct stat status = {};
  ::lstat(twin.c_str(), &status);
}

// The lock table of the descriptor read from its start to its end, in the requests a run
// makes; the number of reads that gave text.
int read_to_end(int fd) {
  char text[16 * 1024];
  int reads = 0;
  for (off_t at = 0;; ++reads) {
    const ssize_t got = ::pread(fd, text, sizeof text, at);
    if (got <= 0) return reads;
    at += got;
  }
}

// The host's lock table read to its end, as a run reads it at its first open; exact, read
// again where the first reading took more than one read.
void read_lock_table(bool exact) {
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // a host without it: a run then asks fcntl alone
  if (read_to_end(fd) > 1 && exact) read_to_end(fd);
  ::close(fd);
}

// One reading of the lock table after another, the median of their times: what a run's
// question costs when it must read the table, with the host's first-read wait behind it.
int time_lock_table(int rounds) {
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || rounds < 1) fail("cannot read /proc/locks");
  std::vector<double> times;
  for (int round = 0; round <= rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    read_to_end(fd);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (round > 0) times.push_back(took.count());  // the first one waits for the host
  }
  ::close(fd);
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}

int timed_run(const std::string& plan_path, const std::string& report_path, bool exact) {
  const std::vector<Area> areas = read_plan(plan_path);
  read_lock_table(exact);
  const int report_fd =
      ::open(report_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (report_fd < 0) fail("cannot open " + report_path);
  {
    Output screen(1, kScreenBlock);
    Output report(report_fd, kReportBlock);
    constexpr std::string_view kLineEnd = "\r\n";
    constexpr std::string_view kHead =
        "Send feedback to: the fbwidth project, see Feedback in its README\r\n"
        "Begin Processing:  12-21-2026  10:54:00   Version 1.2\r\n"
        "Find FILES.BBS lines over 60 characters long.\r\n"
        "------------------------------------------------------------------------------\r\n";
    screen.add(kHead);
    report.add(kHead);
    // At a page's start, as fbwidth's: the host copies a read fastest into memory so aligned.
    char* const buffer_bytes = static_cast<char*>(std::aligned_alloc(4096, kPiece));
    if (buffer_bytes == nullptr) fail("no memory for the piece");
    const std::unique_ptr<char, decltype(&std::free)> buffer(buffer_bytes, &std::free);
    std::string carried;  // the start of an entry that goes on in the next piece
    Tally tally;
    for (const Area& area : areas) {
      read_pieces(area.area_file, buffer.get(), exact,
                  [](const char*, std::size_t, std::uint64_t) {});
      screen.add(area.processing);
      screen.add(kLineEnd);
      report.add(area.processing);
      report.add(kLineEnd);
      std::size_t next = 0;
      if (exact) look_for_twin(area.files_list);
      read_pieces(area.files_list, buffer.get(), exact,
                  [&](const char* data, std::size_t size, std::uint64_t offset) {
                    if (exact) tally_piece(data, size, tally);
                    const std::uint64_t end = offset + size;
                    for (; next < area.entries.size(); ++next) {
                      const Entry& entry = area.entries[next];
                      const std::uint64_t from = std::max(entry.offset, offset);
                      const std::uint64_t to = std::min(entry.offset + entry.length, end);
                      if (from > to || from >= end) return;
                      const char* bytes = data + (from - offset);
                      const auto count = static_cast<std::size_t>(to - from);
                      if (entry.offset + entry.length > end) {
                        carried.append(bytes, count);
                        return;
                      }
                      if (!carried.empty()) {
                        carried.append(bytes, count);
                        bytes = carried.data();
                      }
                      const std::size_t length = carried.empty() ? count : carried.size();
                      screen.add(bytes, length);
                      screen.add(kLineEnd);
                      report.add(bytes, length);
                      report.add(kLineEnd);
                      carried.clear();
                    }
                  });
    }
    constexpr std::string_view kTail =
        "# of file entries too long:  780\r\n# lines in FILES.BBS......:  21689\r\n"
        "End of Processing:  12-21-2026  10:54:00\r\nElapsed time: 0 seconds\r\n"
        "------------------------------------------------------------------------------\r\n";
    screen.add(kTail);
    screen.add("All done folks!\r\n");
    report.add(kTail);
    // The tally goes nowhere, but it must be made.
    if (tally.lines == 1 && tally.line_feeds == 1 && tally.odd == 1) screen.add("\r\n");
  }
  ::close(report_fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--plan") {
    return make_plan(std::atoi(argv[2]), argv[3], argv[4]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--lock-table") {
    return time_lock_table(std::atoi(argv[2]));
  }
  if (argc == 3) return timed_run(argv[1], argv[2], false);
  if (argc == 4 && std::string_view(argv[1]) == "--exact") return timed_run(argv[2], argv[3], true);
  std::cerr << "usage: floor --plan LIMIT DRIVE_C PLAN | floor [--exact] PLAN REPORT |"
               " floor --lock-table ROUNDS\n";
  return 2;
}
