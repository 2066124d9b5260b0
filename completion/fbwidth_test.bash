#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the bash completion for fbwidth.
#
#   fbwidth_test.bash replies COMPLETION_FILE   the completion's replies for a table of
#                                               command lines, in a small directory
#   fbwidth_test.bash typed COMPLETION_FILE     command lines typed into an interactive
#                                               bash in tmux with Debian's bash-completion
#                                               loaded: `fbwidth -iC:/FI<TAB>` becomes
#                                               `fbwidth -iC:/FILES/`, the cursor at its end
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
    "fbwidth --|--fix --help --list --version"
    "fbwidth --l^ boards|--list"
    "fbwidth --f^ boards|--fix"
    "fbwidth --fix --d|--diff --drive="
    "fbwidth --fix --c|--continuation="
    "fbwidth --fix --no|--no-backup"
    "fbwidth --fix --diff rep|report.txt reports"
    "fbwidth --list --l|--limit="
    "fbwidth --list boards --|-- --drive= --help --limit="
    "fbwidth --list --limit=70 bo|boards"
    "fbwidth --list rep|report.txt reports"
    "fbwidth --v|--version"
    "fbwidth -iboards --h|"
    "fbwidth --h^ -iboards|"
    "fbwidth boa|"
  )
  # Each line once with bash's stock COMP_WORDBREAKS (":" and "=" among them, as Debian's
  # bash-completion leaves it) and once with blanks only. Readline keeps the word being
  # completed up to its last character of COMP_WORDBREAKS and puts each reply after it: what
  # the word then reads is held against the table. COMP_WORDS is left out, since bash's own
  # split of it depends on COMP_WORDBREAKS; the line and the cursor say all.
  local failed=0 entry line before expected got breaks typed kept reply n
  local stock="$COMP_WORDBREAKS"
  for breaks in "$stock" $' \t\n'; do
    for entry in "${cases[@]}"; do
      line="${entry%%|*}"
      expected="${entry#*|}"
      local environment=()
      while [[ $line == FBWIDTH_DRIVE_* ]]; do
        environment+=("${line%% *}")
        line="${line#* }"
      done
      before="${line%%^*}"
      line="${line/^/}"
      typed="${before##*[[:blank:]]}"
      kept=""
      for ((n = ${#typed} - 1; n >= 0; n--)); do
        if [[ $breaks == *"${typed:n:1}"* ]]; then
          kept="${typed:0:n+1}"
          break
        fi
      done
      got="$(
        ((${#environment[@]})) && export "${environment[@]}"
        unset COMP_WORDS COMP_CWORD
        COMP_WORDBREAKS="$breaks" COMP_LINE="$line" COMP_POINT=${#before}
        _fbwidth fbwidth
        for reply in "${COMPREPLY[@]}"; do
          printf '%s\n' "$kept$reply"
        done | sort | paste -sd ' '
      )"
      if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line<TAB>' (cursor at ${#before}, COMP_WORDBREAKS $(printf %q "$breaks"))" \
          "offers '$got', expected '$expected'"
        failed=1
      fi
    done
  done
  return "$failed"
}

# shows TEXT [SCREEN [ROW]]: waits until the cursor's row reads TEXT with the cursor at its
# end (and, given SCREEN and ROW, the whole pane reads SCREEN with the cursor on ROW), or
# until the deadline; leaves what it last saw in row and cursor. The pane is read without
# the blanks that end its rows, so TEXT and SCREEN are held against it without them too.
shows() {
  local text="$1" screen="${2-}" at_row="${3-}" bare
  bare="${text%"${text##*[! ]}"}"
  while ((SECONDS < deadline)); do
    cursor="$(tmux -S "$socket" display-message -p '#{cursor_x} #{cursor_y}')"
    row="$(tmux -S "$socket" capture-pane -p | sed -n "$((${cursor#* } + 1))p")"
    if [[ $row == "$bare" && ${cursor% *} == "${#text}" ]] &&
      { [[ -z $at_row ]] || [[ ${cursor#* } == "$at_row" &&
        "$(tmux -S "$socket" capture-pane -p | sed '/^$/d')" == "$screen" ]]; }; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

typed() {
  command -v tmux >/dev/null || {
    echo "skipped: tmux is not installed"
    exit 77
  }
  local bash_completion=/usr/share/bash-completion/bash_completion
  [[ -r $bash_completion ]] || {
    echo "skipped: bash-completion is not installed (scripts/install-deps test installs it)"
    exit 77
  }
  mkdir -p "$work/drive/FILES/UTILS" "$work/drive/BBS"
  socket="$work/tmux"
  trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
  # An interactive bash as a Debian user has it: no start-up files of the user, Debian's
  # bash-completion loaded (COMP_WORDBREAKS as bash sets it, ":" and "=" among them), then
  # this completion.
  tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 10 \
    env -i PATH="$PATH" HOME="$work" TERM=xterm INPUTRC=/dev/null PS1='loading> ' HISTFILE=/dev/null \
    FBWIDTH_DRIVE_C="$work/drive" bash --norc --noprofile -i
  # Nothing is typed until bash waits at a clean prompt: keys sent while it still loads
  # bash-completion are echoed by the terminal ahead of the prompt and stay on its row. The
  # prompt becomes "$ " only once both are loaded, so that a "$ " seen is that prompt.
  tmux -S "$socket" send-keys -l "source $bash_completion; source '$completion'; PS1='\$ '; clear"
  tmux -S "$socket" send-keys Enter
  # What is typed before the Tab | the line it becomes, the cursor at its end.
  local cases=(
    "fbwidth -iC:/FI|fbwidth -iC:/FILES/"
    "fbwidth -ic:/files/u|fbwidth -ic:/files/UTILS/"
    "fbwidth -iC:/BBS -oc:/fi|fbwidth -iC:/BBS -oc:/FILES/"
    "fbwidth -i/b|fbwidth -i/BBS/"
    "fbwidth --list --lim|fbwidth --list --limit="
  )
  # Five minutes for all of them (within the test's ten): a loaded machine is slow, not
  # wrong.
  local entry keys expected row="" cursor="" failed=0 deadline=$((SECONDS + 300))
  if ! shows "\$ " "\$" 0; then
    echo "FAIL: bash gave no clean prompt after loading the completion: '$row'" \
      "with the cursor at column ${cursor% *} of row ${cursor#* }"
    return 1
  fi
  for entry in "${cases[@]}"; do
    keys="${entry%%|*}"
    expected="\$ ${entry#*|}"
    tmux -S "$socket" send-keys C-u
    if ! shows "\$ "; then
      echo "FAIL: before '$keys<TAB>' the line is '$row', not an empty prompt"
      return 1
    fi
    tmux -S "$socket" send-keys -l "$keys"
    tmux -S "$socket" send-keys Tab
    if ! shows "$expected"; then
      echo "FAIL: after '$keys<TAB>' the line is '$row' with the cursor at column" \
        "${cursor% *}, not '$expected' with the cursor at column ${#expected}"
      failed=1
    fi
  done
  return "$failed"
}

case "$mode" in
  replies) replies ;;
  typed) typed ;;
  *)
    echo "usage: fbwidth_test.bash replies|typed COMPLETION_FILE"
    exit 2
    ;;
esac
