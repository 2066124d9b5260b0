// SPDX-License-Identifier: MIT
#include "run/usage.h"

namespace fbwidth::run {

// A view over a string literal, which lives as long as the program, so convention_answer can hand
// it out without a copy. The pieces join with nothing between them: each line brings its own
// newline, the last one too, and a doubled backslash prints as one. The limit 60 and the exit
// statuses are plain characters here, tied to no constant; a change of either in the program needs
// the same change in this text.
const std::string_view kUsageText =
    "Usage: fbwidth -i<input path> -o<report file> [-l<line limit>]\n"
    "Find the file entries of a bulletin board's FILES.BBS lists that are longer\n"
    "than the line limit; show them and append a report block to the report file.\n"
    "\n"
    "  -i<path>   the directory holding SYSTEM.BBS or SYSTEM.DEF and the area files\n"
    "  -o<file>   the report file; each run appends one block (created when missing)\n"
    "  -l<limit>  the line limit, 60 when not given: longer entries are reported\n"
    "\n"
    "The value follows the option letter without a blank; the whole command line is\n"
    "upper-cased. Quote a backslash in the shell ('-iC:\\BBS') or write slashes\n"
    "(-iC:/BBS).\n"
    "\n"
    "Drives: FBWIDTH_DRIVE_C names the host directory that is the root of drive C:\n"
    "(likewise FBWIDTH_DRIVE_A to FBWIDTH_DRIVE_Z); without it drive C: is the host\n"
    "root /. A board copied to /srv/bbs whose area files name C:\\FILES\\... is\n"
    "scanned with\n"
    "  cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD fbwidth -iBBS -oreport.txt\n"
    "\n"
    "Exit status: 0 the run ended normally; 1 the run stopped (no configuration, the\n"
    "report file refused, an error message); 2 the command line was refused.\n"
    "Standard error tells the host path and the reason of what went wrong.\n"
    "\n"
    "fbwidth --list [PATH]... lists the long entries as path:line:column: lines for\n"
    "editors and scripts; fbwidth --list --help tells more. fbwidth --fix [PATH]...\n"
    "wraps them onto continuation lines (--diff shows the change first); fbwidth\n"
    "--fix --help tells more.\n"
    "\n"
    "fbwidth --help (or -h) prints this usage, fbwidth --version (or -V) the version,\n"
    "each as the only argument. The manual: man fbwidth\n";

// convention_answer does not give this text: --list with --help makes two arguments, and it
// answers one only. The range of N is that of std::int16_t, the type in which
// enter_board_or_files_list takes the line limit. A board area whose directory holds no files list
// does not count as unread: with 3 areas not scanned, 2 of them for that reason, lists_unread
// gives 1. In the last example the mail follows ||, so it is sent on status 1, long entries
// listed, and on 2 as well.
const std::string_view kListUsageText =
    "Usage: fbwidth --list [--limit=N] [--drive=X:DIR]... [--format=text|json]\n"
    "                      [--color[=WHEN]] [--count] [--statistics] [--] [PATH]...\n"
    "List the long entries of a bulletin board's FILES.BBS lists, one line each:\n"
    "  HOSTPATH:LINE:COLUMN: LENGTH > LIMIT: ENTRY\n"
    "LINE and COLUMN are where an editor shows the first printable character past\n"
    "the limit (lines end at a line feed; COLUMN counts bytes from 1); LENGTH is the\n"
    "printable length. Control bytes in ENTRY are shown as ^I, ^J, ^[ and so on.\n"
    "Nothing else is printed, and no report file is written.\n"
    "\n"
    "  PATH           a board's configuration directory (SYSTEM.BBS or SYSTEM.DEF\n"
    "                 and the area files), or a FILES.BBS list by itself;\n"
    "                 none: the working directory\n"
    "  --limit=N      the line limit, a decimal integer from -32768 to 32767 (60)\n"
    "  --drive=X:DIR  DIR is the host directory of drive X: (for FBWIDTH_DRIVE_X)\n"
    "  --format=json  one JSON object a line instead (fields: man fbwidth)\n"
    "  --color[=WHEN] colour the path, LINE:COLUMN and the part past the limit:\n"
    "                 auto (a terminal, NO_COLOR unset; --color alone), always, never\n"
    "  --count        the long entries, lists scanned and those not read, at the end\n"
    "                 on standard error\n"
    "  --statistics   each list's lines, long entries and longest, likewise\n"
    "  --help         this usage\n"
    "\n"
    "Exit status: 0 no long entry; 1 long entries listed; 2 a list, an area or the\n"
    "board's configuration could not be read, or the command line was refused (what\n"
    "could be read is still listed). Standard error tells the host path and why.\n"
    "\n"
    "  vim -q <(fbwidth --list /srv/bbs/BBS)\n"
    "  fbwidth --list /srv/bbs/BBS >long.txt || mail -s 'FILES.BBS' sysop <long.txt\n";

// Several of the refusals follow from the rename: it needs a new name in the list's directory, so
// that directory must be writable; it would put a plain file in the place of a symbolic link, and
// would leave other hard links on the old contents. Status 1 tells of a change, not of a failure,
// so a script has to keep 1 and 2 apart. In the first example the shell by default gives the
// status of less, not the one described here.
const std::string_view kFixUsageText =
    "Usage: fbwidth --fix [--diff] [--limit=N] [--drive=X:DIR]... [--continuation=TEXT]\n"
    "                     [--no-backup] [--] [PATH]...\n"
    "Wrap the long entries of a bulletin board's FILES.BBS lists onto continuation\n"
    "lines, within the line limit, and rewrite each list that has one. Only the long\n"
    "file entries change; every other byte of a list stays as it is. The paths, the\n"
    "areas and the long entries are those of fbwidth --list.\n"
    "\n"
    "  PATH                 a board's configuration directory, or a FILES.BBS list\n"
    "                       by itself; none: the working directory\n"
    "  --diff               write nothing: print the change as a unified diff\n"
    "  --limit=N            the line limit, a decimal integer from -32768 to 32767 (60)\n"
    "  --drive=X:DIR        DIR is the host directory of drive X: (for FBWIDTH_DRIVE_X)\n"
    "  --continuation=TEXT  what a continuation line begins with; without it, the text\n"
    "                       the list's own continuation lines begin with, else blanks\n"
    "                       up to the column where the entry's description starts\n"
    "  --no-backup          keep no backup of a rewritten list\n"
    "  --help               this usage\n"
    "\n"
    "A rewritten list is written beside the old one and renamed over it, with its\n"
    "owner, group and mode; the old one is kept as .NAME.fbwidth-backup in its\n"
    "directory. A list another program holds, that changed while it was read, that is\n"
    "a symbolic link or has other hard links, or whose directory cannot be written, is\n"
    "not written. Each rewritten list gets one line on standard output.\n"
    "\n"
    "Exit status: 0 nothing to change; 1 entries wrapped (with --diff: a change shown);\n"
    "2 something could not be read, wrapped or written (the other lists are still\n"
    "done), or the command line was refused. Standard error tells the host path and why.\n"
    "\n"
    "Review first, then fix:\n"
    "  fbwidth --fix --diff /srv/bbs/BBS | less\n"
    "  fbwidth --fix /srv/bbs/BBS\n";

// Ends in a newline like the usage texts, so either answer can be written out as it stands.
const std::string_view kVersionText = "fbwidth 1.2\n";

// Answers a lone argument only. "fbwidth -h" has argc 2, the program's name counted, and gives the
// usage; "fbwidth --list --help" has argc 3 and gives nullopt, which tells the caller that the
// command line is not one of these requests.
std::optional<std::string_view> convention_answer(int argc, const char* const* argv) {
  // The null check has to come before the view is made: a string_view built from a null pointer is
  // undefined behaviour.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view argument = argv[1];
  // The whole argument must match, case included: -V gives the version, while -v, -H or --help=x
  // fall through to nullopt.
  if (argument == "--help" || argument == "-h") return kUsageText;
  if (argument == "--version" || argument == "-V") return kVersionText;
  return std::nullopt;
}

}  // namespace fbwidth::run
