// SPDX-License-Identifier: MIT
// FILES.BBS files opened and scanned ahead of their turn, on threads of their own, while
// the run shows and reports the areas before them. The run then replays each file at its
// turn: the opens of steps 800 and 802, every line counted, every long entry, and a
// failure at the line where it happened, exactly as if it read the file itself then.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/layout.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "platform/platform.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

// Step 690: the area record head from the area file open on the channel: the record
// offset + 20 bytes the layout requires (code 62 when the file ends before them), then as
// many of the bytes beyond them that a long path text may reach as the file has.
std::string read_area_record_head(files::Channels& channels, int channel,
                                  const config::LayoutDescriptor& layout);

// What a test sees of the read-ahead. With wait_for_plans the run, at a files list no
// thread has begun to plan, waits for a thread to plan it rather than read it itself, so
// every files list a thread can read ahead is taken from the read-ahead (the product never
// waits so). `taken` lists, in order, the areas whose files list the run took from it.
struct ReadAheadWatch {
  bool wait_for_plans = false;
  std::vector<int> taken;
};

// What the files are read ahead for.
struct ReadAheadSettings {
  std::string input_path;           // the -i value: where the area files are
  config::LayoutDescriptor layout;  // which area files there are, and their records
  std::int16_t line_limit = 60;
  int workers = 0;     // the threads that scan ahead; 0 reads nothing ahead
  int first_area = 1;  // the first area they read ahead
  // The open report file: a files list that is that file is read at its turn only, up to
  // the size it has then.
  std::optional<platform::FileIdentity> report;
  ReadAheadWatch* watch = nullptr;  // tests only; touched by the run's thread alone
};

// Where a file read ahead stands for the run (defined in read_ahead.cc).
struct AheadFile;

// The threads that plan and scan ahead. Each plans the next area in turn (it reads the
// area file ahead to learn the files-list path; the run still opens and reads the area
// file at steps 680 and 690 itself), opens its FILES.BBS as step 800 would (and as step
// 802, with deny-none sharing, when another program holds it) and scans it, keeping what
// the run will replay in a hold of fixed size; a thread whose hold is full waits until
// the run has replayed from it. A file the run's report file is open on is never read
// ahead.
class ReadAhead {
 public:
  ReadAhead(platform::FileServices& files, ReadAheadSettings settings);
  // Discards whatever was read ahead and ends the threads.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Step 800 of an area: the file read ahead for it under this files-list path, with its
  // opens done; nullptr when it was not read ahead (the run opens and scans it itself).
  // What was read ahead for earlier areas the run did not ask for is discarded.
  AheadFile* take(std::int16_t area, std::string_view files_list_path);
  // Step 800: raises the failure the open met, if any. Each failure raised here, by the
  // replay and by the release comes with the host's side of it, as the calling thread's
  // last failure, as if the run had met it itself.
  void open(const AheadFile& file);
  // Step 802, after code 70 at step 800: raises the failure the shared open met, if any.
  void open_shared(const AheadFile& file);
  // Steps 810 to 950 as the scan went: each line counted, each long entry handed to the
  // sink, until the end of the file, or the failure raised with `step` at the step where
  // it happened. Returns early when an ending signal asks the run to stop.
  void replay(AheadFile& file, scan::LongEntrySink& long_entries, scan::Counters& counters,
              failure::Step& step);
  // Step 960: the run is done with the file; the failure code of its close, 0 when it
  // closed. The thread that read it goes on.
  std::uint16_t release(AheadFile& file);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace fbwidth::run
