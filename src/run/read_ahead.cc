// SPDX-License-Identifier: MIT
#include "run/read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "config/area_record.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "platform/ending_signals.h"

namespace fbwidth::run {

using failure::Step;

namespace {

constexpr int kAreaChannel = 1;
constexpr int kFilesListChannel = 2;
constexpr std::uint16_t kSharedReadingModeWord = 0x4101;  // reading, access read, deny none

// The long entries read ahead go to the run in chunks of this size. A thread holds at most
// kHold bytes of chunks for the run, besides the one it fills, over at most kFilesPerThread
// files; then it waits until the run has replayed from them.
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kHold = 512 * 1024;
constexpr std::size_t kFilesPerThread = 16;

// A long entry in a chunk: the lines counted since the entry before it (its own line
// included), its length, its bytes.
constexpr std::size_t kRecordHead = sizeof(std::int64_t) + sizeof(std::uint32_t);

// Raised in a thread that scans ahead when its file is no longer wanted.
struct Unwanted {};

// The code of the failure the action raises, or 0 when it completes; memory that runs out
// is the run's "out of string space", as the run's driver takes it.
template <typename Action>
std::uint16_t code_of(Action&& action) {
  try {
    action();
  } catch (const failure::Failure& failure) {
    return failure.code();
  } catch (const std::bad_alloc&) {
    return failure::kOutOfStringSpace;
  }
  return 0;
}

}  // namespace

std::string read_area_record_head(files::Channels& channels, int channel,
                                  const config::LayoutDescriptor& layout) {
  std::string head = channels.read_characters(channel, config::required_head_size(layout));
  for (int extra = 0; extra < config::kPathTextExtra && !channels.end_of_file(channel); ++extra) {
    head += channels.read_characters(channel, 1);
  }
  return head;
}

struct AheadWorker;

struct AheadFile {
  enum class End { kEnd, kFailure, kStopped };

  AheadWorker* worker = nullptr;  // the thread that reads it
  // Set when the area is planned.
  int area = 0;
  std::string path;
  bool in_use = false;  // planned, and the run is not yet done with it
  // Set by the thread that reads it.
  bool opened = false;   // the opens of steps 800 and 802 are done
  bool at_turn = false;  // not read ahead after all: the run opens it at its turn
  std::uint16_t open_code = 0;
  std::uint16_t shared_open_code = 0;
  // The host's side of each failure, when it reached the host.
  std::optional<platform::HostFailure> open_failure;
  std::optional<platform::HostFailure> shared_open_failure;
  std::optional<platform::HostFailure> scan_failure;
  std::optional<platform::HostFailure> close_failure;
  std::deque<std::vector<char>> chunks;  // long entries not yet replayed
  bool finished = false;                 // everything below is known
  End end = End::kEnd;
  std::int64_t lines_after = 0;  // lines counted after the last long entry
  std::uint16_t failure_code = 0;
  Step failure_step = Step::k810;
  std::uint16_t close_code = 0;
  // Read by the scan between lines: nothing more of the file is wanted.
  std::atomic<bool> unwanted{false};
  // Signalled for the run when any of the above changes (the shared lock guards them).
  std::condition_variable changed;

  // Makes the file the next one planned.
  void plan(int planned_area, std::string planned_path) {
    area = planned_area;
    path = std::move(planned_path);
    in_use = true;
    opened = at_turn = finished = false;
    open_code = shared_open_code = failure_code = close_code = 0;
    open_failure = shared_open_failure = scan_failure = close_failure = std::nullopt;
    chunks.clear();
    end = End::kEnd;
    lines_after = 0;
    failure_step = Step::k810;
    unwanted = false;
  }
};

// One thread that reads ahead, and its hold: the chunks its files keep for the run.
struct AheadWorker {
  std::vector<std::unique_ptr<AheadFile>> files;  // reused once the run is done with them
  std::size_t held = 0;                           // bytes of the chunks its files keep
  std::condition_variable room;                   // signalled when the hold or a file is freed

  // A file the run is done with, to read the next area into; nullptr when there is none.
  AheadFile* free_file() const {
    for (const auto& file : files) {
      if (!file->in_use) return file.get();
    }
    return nullptr;
  }
};

struct ReadAhead::Shared {
  Shared(platform::FileServices& host_files, ReadAheadSettings read_settings)
      : files(host_files),
        settings(std::move(read_settings)),
        next_area(std::max(settings.first_area, 1)),
        planned_through(next_area - 1) {}

  // What a thread does: plans the next area with a files list and reads it, while its hold
  // has room, and so on to the last area.
  void work(AheadWorker& worker);
  // Plans areas up to the next one with a files list to read; false when there is none.
  bool plan_next(files::Channels& channels, AheadFile& file);
  enum class Planned { kFilesList, kSkipped, kEnd };
  // Reads an area file as steps 670 to 790 do, for its files-list path.
  Planned plan_area(files::Channels& channels, int area, std::string& path) const;
  // The opens of steps 800 and 802, and the scan of steps 810 to 950 into the hold.
  void read(files::Channels& channels, AheadFile& file);
  // The calling thread's last failure when a request of it failed since the count was
  // `before`; none when none did.
  std::optional<platform::HostFailure> failure_since(std::uint64_t before) const {
    const platform::HostFailure& last = files.last_failure();
    if (last.number == before) return std::nullopt;
    return last;
  }
  // Raises a failure met ahead, its host's side taken as the calling thread's.
  [[noreturn]] void raise(std::uint16_t code,
                          const std::optional<platform::HostFailure>& host) const {
    if (host) files.adopt_failure(*host);
    throw failure::Failure(code);
  }
  // The run takes the first chunk of a file; the lock is held.
  static std::vector<char> take_chunk(AheadFile& file) {
    std::vector<char> chunk = std::move(file.chunks.front());
    file.chunks.pop_front();
    file.worker->held -= chunk.capacity();
    file.worker->room.notify_all();
    return chunk;
  }
  // The run no longer wants the file; the lock is held.
  static void discard(AheadFile& file) {
    while (!file.chunks.empty()) take_chunk(file);
    file.in_use = false;
    file.unwanted = true;
    file.changed.notify_all();
    file.worker->room.notify_all();
  }

  platform::FileServices& files;
  const ReadAheadSettings settings;
  std::vector<std::unique_ptr<AheadWorker>> workers;
  std::vector<std::thread> threads;

  std::mutex planning;  // one thread plans at a time, so areas are planned in order
  std::mutex mutex;     // everything below, the workers' holds and the files' fields
  std::condition_variable plan_changed;  // signalled when the plan moves on
  bool stopping = false;
  int next_area = 1;               // the next area to plan
  int planned_through = 0;         // every area up to this one is planned
  std::deque<AheadFile*> planned;  // in area order, not yet taken by the run
};

namespace {

// Keeps the long entries of a file scanned ahead in its thread's hold, chunk by chunk.
class Hold final : public scan::LongEntrySink {
 public:
  Hold(std::mutex& mutex, AheadFile& file, const scan::Counters& counters)
      : mutex_(mutex), file_(file), counters_(counters) {}

  void long_entry(std::string_view line) override {
    const std::int64_t lines = counters_.line_count - lines_kept_;
    lines_kept_ = counters_.line_count;
    if (chunk_.size() + kRecordHead + line.size() > kChunkSize && !chunk_.empty()) hand_over();
    if (chunk_.capacity() == 0) chunk_.reserve(kChunkSize);
    const auto size = static_cast<std::uint32_t>(line.size());
    const std::size_t at = chunk_.size();
    chunk_.resize(at + kRecordHead + line.size());
    std::memcpy(chunk_.data() + at, &lines, sizeof lines);
    std::memcpy(chunk_.data() + at + sizeof lines, &size, sizeof size);
    std::memcpy(chunk_.data() + at + kRecordHead, line.data(), line.size());
  }

  bool wanted() const override { return !file_.unwanted.load(std::memory_order_relaxed); }

  // The end of the scan: the last chunk and how the file ended go to the run.
  void finish(AheadFile::End end, std::uint16_t code, Step step, std::uint16_t close_code) {
    chunk_.shrink_to_fit();  // a file's last few long entries keep no more than they need
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!chunk_.empty() && wanted()) {
      file_.worker->held += chunk_.capacity();
      file_.chunks.push_back(std::move(chunk_));
    }
    file_.end = end;
    file_.failure_code = code;
    file_.failure_step = step;
    file_.lines_after = counters_.line_count - lines_kept_;
    file_.close_code = close_code;
    file_.finished = true;
    file_.changed.notify_all();
  }

 private:
  // Hands the full chunk to the run, once the hold has room for it.
  void hand_over() {
    std::unique_lock<std::mutex> lock(mutex_);
    AheadWorker& worker = *file_.worker;
    worker.room.wait(lock, [&] { return worker.held + chunk_.capacity() <= kHold || !wanted(); });
    if (!wanted()) throw Unwanted{};
    worker.held += chunk_.capacity();
    file_.chunks.push_back(std::move(chunk_));
    file_.changed.notify_all();
    lock.unlock();
    chunk_ = std::vector<char>();
  }

  std::mutex& mutex_;
  AheadFile& file_;
  const scan::Counters& counters_;
  std::vector<char> chunk_;
  std::int64_t lines_kept_ = 0;  // the lines counted up to the last long entry kept
};

}  // namespace

void ReadAhead::Shared::work(AheadWorker& worker) {
  platform::block_ending_signals_in_this_thread();
  files::Channels channels(files);
  for (;;) {
    AheadFile* file = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex);
      worker.room.wait(lock, [&] {
        return stopping || (worker.held < kHold && (worker.free_file() != nullptr ||
                                                    worker.files.size() < kFilesPerThread));
      });
      if (stopping) return;
      file = worker.free_file();
      if (file == nullptr) {
        worker.files.push_back(std::make_unique<AheadFile>());
        file = worker.files.back().get();
        file->worker = &worker;
      }
    }
    if (!plan_next(channels, *file)) return;
    try {
      read(channels, *file);
    } catch (...) {
      // Memory that ran out outside the scan: before the opens are told, the run reads the
      // file itself at its turn; after, the scan ends as if its memory for texts had.
      const std::lock_guard<std::mutex> lock(mutex);
      if (!file->opened) {
        file->at_turn = file->opened = true;
      } else if (!file->finished) {
        file->end = AheadFile::End::kFailure;
        file->failure_code = failure::kOutOfStringSpace;
        file->failure_step = Step::k820;
      }
      file->finished = true;
      file->changed.notify_all();
    }
  }
}

bool ReadAhead::Shared::plan_next(files::Channels& channels, AheadFile& file) {
  const std::lock_guard<std::mutex> plan_lock(planning);
  for (;;) {
    int area = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (stopping || next_area > settings.layout.area_limit) return false;
      area = next_area++;
    }
    std::string path;
    const Planned outcome = plan_area(channels, area, path);
    const std::lock_guard<std::mutex> lock(mutex);
    planned_through = std::max(planned_through, area);
    if (outcome == Planned::kFilesList) {
      file.plan(area, std::move(path));
      planned.push_back(&file);
      plan_changed.notify_all();
      return true;
    }
    if (outcome == Planned::kEnd) {
      // The run ends at this area, or reads it differently: nothing after it is planned.
      next_area = planned_through = settings.layout.area_limit + 1;
    }
    plan_changed.notify_all();
  }
}

ReadAhead::Shared::Planned ReadAhead::Shared::plan_area(files::Channels& channels, int area,
                                                        std::string& path) const {
  const config::LayoutDescriptor& layout = settings.layout;
  const std::string name =
      config::area_file_name(settings.input_path, layout, static_cast<std::int16_t>(area));
  std::string head;
  bool opened = false;
  try {
    // With deny-none sharing, which asks the host about no other program's locks: an area
    // file another program holds ends the run at its step 680, and what was planned after
    // it is never wanted.
    channels.open_for_shared_reading(kAreaChannel, name, kSharedReadingModeWord);
    opened = true;
    head = read_area_record_head(channels, kAreaChannel, layout);
    channels.close(kAreaChannel);
  } catch (const failure::Failure& failure) {
    if (channels.is_open(kAreaChannel)) code_of([&] { channels.close(kAreaChannel); });
    // A missing area file is skipped (step 680, trap row 1070); any other failure ends
    // the run at this area.
    return !opened && failure.code() == failure::kFileNotFound ? Planned::kSkipped : Planned::kEnd;
  } catch (const std::bad_alloc&) {
    if (channels.is_open(kAreaChannel)) code_of([&] { channels.close(kAreaChannel); });
    return Planned::kEnd;
  }
  const std::string_view directory = config::directory_of(config::path_text(head, layout));
  if (!config::usable_directory(directory)) return Planned::kSkipped;  // step 740
  path = config::files_list_path(directory);
  if (!config::has_drive_colon(path)) return Planned::kSkipped;  // steps 780 and 790
  return Planned::kFilesList;
}

void ReadAhead::Shared::read(files::Channels& channels, AheadFile& file) {
  // Steps 800, 1065 and 802: a file another program holds is opened with deny-none sharing.
  std::uint64_t before = files.last_failure().number;
  const std::uint16_t open_code =
      code_of([&] { channels.open_for_reading(kFilesListChannel, file.path); });
  const std::optional<platform::HostFailure> open_failure = failure_since(before);
  std::uint16_t shared_open_code = 0;
  std::optional<platform::HostFailure> shared_open_failure;
  if (open_code == failure::kPermissionDenied) {
    before = files.last_failure().number;
    shared_open_code = code_of([&] {
      channels.open_for_shared_reading(kFilesListChannel, file.path, kSharedReadingModeWord);
    });
    shared_open_failure = failure_since(before);
  }
  // The report file is read at its turn, up to the size it has then.
  const bool is_report = settings.report && channels.identity(kFilesListChannel) == settings.report;
  if (is_report) code_of([&] { channels.close(kFilesListChannel); });
  {
    const std::lock_guard<std::mutex> lock(mutex);
    file.open_code = open_code;
    file.shared_open_code = shared_open_code;
    file.open_failure = open_failure;
    file.shared_open_failure = shared_open_failure;
    file.at_turn = is_report;
    file.opened = true;
    file.changed.notify_all();
  }

  scan::Counters counters;
  Hold hold(mutex, file, counters);
  if (!channels.is_open(kFilesListChannel)) {
    hold.finish(AheadFile::End::kEnd, 0, Step::k810, 0);
    return;
  }
  AheadFile::End end = AheadFile::End::kEnd;
  std::uint16_t code = 0;
  Step step = Step::k810;
  before = files.last_failure().number;
  try {
    scan::scan_files_list(channels, kFilesListChannel, settings.line_limit, hold, counters, step);
    if (platform::stop_requested()) end = AheadFile::End::kStopped;
  } catch (const failure::Failure& failure) {
    end = AheadFile::End::kFailure;
    code = failure.code();
  } catch (const std::bad_alloc&) {
    end = AheadFile::End::kFailure;
    code = failure::kOutOfStringSpace;
  } catch (const Unwanted&) {
    end = AheadFile::End::kStopped;
  }
  const std::optional<platform::HostFailure> scan_failure =
      end == AheadFile::End::kFailure ? failure_since(before) : std::nullopt;
  before = files.last_failure().number;
  const std::uint16_t close_code = code_of([&] { channels.close(kFilesListChannel); });
  const std::optional<platform::HostFailure> close_failure =
      close_code != 0 ? failure_since(before) : std::nullopt;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    file.scan_failure = scan_failure;
    file.close_failure = close_failure;
  }
  hold.finish(end, code, step, close_code);
}

ReadAhead::ReadAhead(platform::FileServices& files, ReadAheadSettings settings)
    : shared_(std::make_unique<Shared>(files, std::move(settings))) {
  Shared& shared = *shared_;
  for (int i = 0; i < shared.settings.workers; ++i) {
    shared.workers.push_back(std::make_unique<AheadWorker>());
    AheadWorker& worker = *shared.workers.back();
    try {
      shared.threads.emplace_back([&shared, &worker] { shared.work(worker); });
    } catch (const std::system_error&) {
      shared.workers.pop_back();
      break;  // as many threads as the host gives
    }
  }
}

ReadAhead::~ReadAhead() {
  Shared& shared = *shared_;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.stopping = true;
    for (const auto& worker : shared.workers) {
      for (const auto& file : worker->files) file->unwanted = true;
      worker->room.notify_all();
    }
  }
  for (std::thread& thread : shared.threads) thread.join();
}

AheadFile* ReadAhead::take(std::int16_t area, std::string_view files_list_path) {
  Shared& shared = *shared_;
  if (shared.threads.empty()) return nullptr;
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    // Files planned for areas the run passed without reading them are not wanted.
    while (!shared.planned.empty() && shared.planned.front()->area < area) {
      shared.discard(*shared.planned.front());
      shared.planned.pop_front();
    }
    if (!shared.planned.empty() && shared.planned.front()->area == area) {
      AheadFile* file = shared.planned.front();
      shared.planned.pop_front();
      // The area file may have changed since it was read ahead: the run's path decides.
      if (file->path != files_list_path) {
        shared.discard(*file);
        return nullptr;
      }
      file->changed.wait(lock, [&] { return file->opened; });
      if (file->at_turn) {
        shared.discard(*file);
        return nullptr;
      }
      if (shared.settings.watch != nullptr) shared.settings.watch->taken.push_back(area);
      return file;
    }
    // Planned without a files list for this area, or not planned at all.
    if (!shared.planned.empty() || shared.planned_through >= area) return nullptr;
    // Not planned yet, and no thread is planning it: the run reads it itself rather than
    // wait, and the plan goes on after it (unless a test asks it to wait for the plan).
    const bool wait_for_plan =
        shared.settings.watch != nullptr && shared.settings.watch->wait_for_plans;
    if (shared.next_area <= area && !wait_for_plan) {
      shared.next_area = area + 1;
      shared.planned_through = area;
      return nullptr;
    }
    shared.plan_changed.wait(lock);
  }
}

void ReadAhead::open(const AheadFile& file) {
  if (file.open_code != 0) shared_->raise(file.open_code, file.open_failure);
}

void ReadAhead::open_shared(const AheadFile& file) {
  if (file.shared_open_code != 0) shared_->raise(file.shared_open_code, file.shared_open_failure);
}

void ReadAhead::replay(AheadFile& file, scan::LongEntrySink& long_entries, scan::Counters& counters,
                       Step& step) {
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    file.changed.wait(lock, [&] { return !file.chunks.empty() || file.finished; });
    if (file.chunks.empty()) break;
    const std::vector<char> chunk = Shared::take_chunk(file);
    lock.unlock();
    for (std::size_t at = 0; at < chunk.size();) {
      if (platform::stop_requested()) return;
      std::int64_t lines = 0;
      std::uint32_t size = 0;
      std::memcpy(&lines, chunk.data() + at, sizeof lines);
      std::memcpy(&size, chunk.data() + at + sizeof lines, sizeof size);
      counters.line_count += lines;
      long_entries.long_entry(std::string_view(chunk.data() + at + kRecordHead, size));
      at += kRecordHead + size;
    }
    lock.lock();
  }
  counters.line_count += file.lines_after;
  if (file.end == AheadFile::End::kFailure) {
    step = file.failure_step;
    const std::uint16_t code = file.failure_code;
    const std::optional<platform::HostFailure> host = file.scan_failure;
    lock.unlock();
    shared.raise(code, host);
  }
}

std::uint16_t ReadAhead::release(AheadFile& file) {
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> lock(shared.mutex);
  // A file the run stops replaying is read no further; its close is then known.
  file.unwanted = true;
  file.worker->room.notify_all();  // its thread may be waiting for room in its hold
  file.changed.wait(lock, [&] { return file.finished; });
  const std::uint16_t close_code = file.close_code;
  if (close_code != 0 && file.close_failure) shared.files.adopt_failure(*file.close_failure);
  shared.discard(file);
  return close_code;
}

}  // namespace fbwidth::run
