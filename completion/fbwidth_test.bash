#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the bash completion for fbwidth.
#
#   fbwidth_test.bash replies COMPLETION_FILE   the completion's replies for a table of
#                                               command lines, in a small directory
#   fbwidth_test.bash typed COMPLETION_FILE     `fbwidth -i/tm<TAB>` typed into an
#                                               interactive bash in tmux becomes
#                                               `fbwidth -i/tmp/`, the cursor after the slash
#
# Exit status 0 passed, 1 failed, 77 skipped (the reason on standard output).
set -uo pipefail
mode="$1"
completion="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

replies() {
  # shellcheck disable=SC1090
  source "$completion"
  cd "$work" || exit 1
  HOME="$work"
  mkdir -p boards/BBS reports drive/FILES/UTILS drive/FILES/Games drive/files/OTHER
  : >report.txt
  : >drive/README.TXT
  : >"drive/MY BOARD"
  unset "${!FBWIDTH_DRIVE_@}"
  # Drive variables for the cases that name them, then the command line (the cursor at its
  # end, or at the ^ ending a word) | the replies, sorted.
  local c="FBWIDTH_DRIVE_C=$work/drive" d="FBWIDTH_DRIVE_D=drive"
  local cases=(
    "$c fbwidth -iC:/|-iC:/FILES/ -iC:/files/"
    "$c fbwidth -oC:/|-oC:/FILES/ -oC:/README.TXT -oC:/files/"
    "$c fbwidth -oc:/re|-oc:/README.TXT"
    "$c fbwidth -ic:/files/ga|-ic:/files/Games/"
    "$c fbwidth -iC:/FILES/u|-iC:/FILES/UTILS/"
    "$c fbwidth -iC:/FILES/../fi|-iC:/FILES/../FILES/ -iC:/FILES/../files/"
    "$d fbwidth -iD:\\\\FILES\\\\U|-iD:\\\\FILES\\\\UTILS/"
    "$d fbwidth -id:fi|-id:FILES/ -id:files/"
    "fbwidth -iD:/|"
    "$c fbwidth -iFILES/ga|-iFILES/Games/"
    "$c fbwidth -i/fil|-i/FILES/ -i/files/"
    "fbwidth -iBO|-iboards/"
    "fbwidth -iC:/tm|-iC:/tmp/"
    "fbwidth -ibo|-iboards/"
    "fbwidth -Ibo|-Iboards/"
    "fbwidth -iboards/|-iboards/BBS/"
    "fbwidth -ire|-ireports/"
    "fbwidth -ore|-oreport.txt -oreports/"
    "fbwidth -Ore|-Oreport.txt -Oreports/"
    "fbwidth -ino-such|"
    "fbwidth -i/tm|-i/tmp/"
    "fbwidth -i~/bo|-i$work/boards/"
    "fbwidth -o~/rep|-o$work/report.txt -o$work/reports/"
    "fbwidth |-i -l -o"
    "fbwidth -|-i -l -o"
    "fbwidth -iboards/BBS -|-l -o"
    "fbwidth -IBOARDS -Oreport.txt |-l"
    "fbwidth -oreport.txt -^ -iboards|-l"
    "fbwidth -l6|"
    "fbwidth --|--help --list --version"
    "fbwidth --l^ boards|--list"
    "fbwidth --list --l|--limit="
    "fbwidth --list boards --|-- --drive= --help --limit="
    "fbwidth --list --limit=70 bo|boards"
    "fbwidth --list rep|report.txt reports"
    "fbwidth --v|--version"
    "fbwidth -iboards --h|"
    "fbwidth --h^ -iboards|"
    "fbwidth boa|"
  )
  local failed=0 entry line before expected got n
  for entry in "${cases[@]}"; do
    line="${entry%%|*}"
    expected="${entry#*|}"
    local environment=()
    while [[ $line == FBWIDTH_DRIVE_* ]]; do
      environment+=("${line%% *}")
      line="${line#* }"
    done
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    for ((n = 0; n < ${#COMP_WORDS[@]}; n++)); do
      if [[ ${COMP_WORDS[n]} == *^ ]]; then
        COMP_WORDS[n]="${COMP_WORDS[n]%^}"
        COMP_CWORD=$n
      fi
    done
    before="${line%%^*}"
    line="${line/^/}"
    COMP_POINT=${#before}
    COMP_LINE="$line"
    got="$(
      ((${#environment[@]})) && export "${environment[@]}"
      _fbwidth fbwidth "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
    )"
    if [[ $got != "$expected" ]]; then
      echo "FAIL: '$line<TAB>' (word $COMP_CWORD) offers '$got', expected '$expected'"
      failed=1
    fi
  done
  if [[ $(compgen -d -- /tm | wc -l) != 1 ]]; then
    echo "note: /tm names more than /tmp here: the '-i/tm' case may differ"
  fi
  return "$failed"
}

typed() {
  command -v tmux >/dev/null || {
    echo "skipped: tmux is not installed"
    exit 77
  }
  if [[ $(compgen -d -- /tm) != /tmp ]]; then
    echo "skipped: /tm names more than /tmp on this machine"
    exit 77
  fi
  socket="$work/tmux"
  local expected='$ fbwidth -i/tmp/' screen="" cursor=""
  trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
  # A bare interactive bash: no start-up files, no inputrc, a plain prompt.
  tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 10 \
    env -i PATH="$PATH" HOME="$work" TERM=xterm INPUTRC=/dev/null PS1='$ ' \
    bash --norc --noprofile -i
  tmux -S "$socket" send-keys -l "source '$completion'"
  tmux -S "$socket" send-keys Enter
  tmux -S "$socket" send-keys -l "fbwidth -i/tm"
  tmux -S "$socket" send-keys Tab
  for _ in $(seq 600); do  # a minute at most: a loaded machine is slow, not wrong
    screen="$(tmux -S "$socket" capture-pane -p)"
    cursor="$(tmux -S "$socket" display-message -p '#{cursor_x}')"
    grep -qxF "$expected" <<<"$screen" && [[ $cursor == "${#expected}" ]] && return 0
    sleep 0.1
  done
  echo "FAIL: after 'fbwidth -i/tm<TAB>' the screen is not '$expected' with the cursor" \
    "at column ${#expected} (it is at $cursor):"
  echo "$screen"
  return 1
}

case "$mode" in
  replies) replies ;;
  typed) typed ;;
  *)
    echo "usage: fbwidth_test.bash replies|typed COMPLETION_FILE"
    exit 2
    ;;
esac
