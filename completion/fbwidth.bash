# SPDX-License-Identifier: MIT
# bash completion for fbwidth: the options -i, -o and -l, paths after -i (a directory) and
# -o (a file) found as fbwidth finds them (drive letters through FBWIDTH_DRIVE_A to
# FBWIDTH_DRIVE_Z, letter case ignored), and --help and --version as the one argument; after
# a first argument --list or --fix, its options and host paths. A value is glued to its option letter
# (-i/srv/bbs/BBS, -iC:/BBS), so the word being completed is the option and its path
# together: the words are split at blanks only, as the shell hands them to fbwidth, whatever
# COMP_WORDBREAKS holds (bash's own setting, which Debian's bash-completion keeps, cuts at
# ":" and "="). The letters work in either case, as they do for fbwidth itself.

# The host directory that stands for a drive letter, as fbwidth takes it: FBWIDTH_DRIVE_A to
# FBWIDTH_DRIVE_Z (a relative one from the working directory), drive C the host root when
# its variable is not set or empty; nothing for a drive without a directory.
_fbwidth_drive_root() {
  local letter="${1:0:1}"
  local variable="FBWIDTH_DRIVE_${letter^^}" root
  root="${!variable-}"
  [[ -z $root && ${letter^^} == C ]] && root=/
  [[ -n $root && $root != /* ]] && root="$PWD/$root"
  [[ $root != / ]] && root="${root%/}"
  printf '%s' "$root"
}

# The completions of a path as fbwidth finds it, one a line: the path as typed up to its
# last separator, then each host name that begins with its last part, letter case ignored;
# a directory ends with "/". The path may begin with a drive ("C:/FILES", "d:\\BBS"); one
# beginning with / or \ starts at its drive's root, any other at the drive's current
# directory: the working directory when it lies on the drive, else the drive's root. Each
# directory on the way is the first host name, in byte order, that equals its part ignoring
# case. `kind`: "directory" offers only directories. Names with a blank are left out: no
# option can hold one.
_fbwidth_names() {
  local LC_ALL=C path="$1" kind="$2" drive="" rest="$1" root directory
  if [[ $path == [A-Za-z]:* ]]; then
    drive="${path:0:2}"
    rest="${path:2}"
  fi
  root="$(_fbwidth_drive_root "${drive:-C}")"
  [[ -z $root ]] && return 0
  if [[ $rest == [/\\]* ]]; then
    directory="$root"
  elif [[ $root == / || $PWD == "$root" || $PWD == "$root"/* ]]; then
    directory="$PWD"
  else
    directory="$root"
  fi
  local typed="${rest%"${rest##*[/\\]}"}" last="${rest##*[/\\]}" part parts entry found
  local restore
  restore="$(shopt -p nullglob dotglob)"
  shopt -s nullglob dotglob
  IFS=/ read -ra parts <<<"${typed//\\//}"
  for part in "${parts[@]}"; do
    case "$part" in
      "" | .) continue ;;
      ..)
        [[ $directory != "$root" ]] && directory="${directory%/*}"
        [[ -z $directory ]] && directory=/
        continue
        ;;
    esac
    found=""
    for entry in "${directory%/}"/*; do
      entry="${entry##*/}"
      if [[ ${entry,,} == "${part,,}" && -d ${directory%/}/$entry ]]; then
        found="$entry"
        break
      fi
    done
    if [[ -z $found ]]; then
      eval "$restore"
      return 0
    fi
    directory="${directory%/}/$found"
  done
  for entry in "${directory%/}"/*; do
    entry="${entry##*/}"
    [[ ${entry,,} == "${last,,}"* && $entry != *" "* ]] || continue
    [[ $entry == .* && $last != .* ]] && continue
    if [[ -d ${directory%/}/$entry ]]; then
      printf '%s\n' "$drive$typed$entry/"
    elif [[ $kind != directory ]]; then
      printf '%s\n' "$drive$typed$entry"
    fi
  done
  eval "$restore"
}

# The command line as fbwidth is given it, split at blanks only, whatever COMP_WORDBREAKS
# holds: bash's stock setting cuts words at ":" and "=" as well, so that -iC:/BBS would come
# as three words. Sets the caller's `words`, the index `cword` of the word being completed
# and `word`, that word up to the cursor (a new empty word where the cursor stands between
# two).
_fbwidth_split_line() {
  local line="$COMP_LINE" point="$COMP_POINT" i n start=-1
  local -a starts=() ends=()
  words=()
  for ((i = 0; i <= ${#line}; i++)); do
    if ((i == ${#line})) || [[ ${line:i:1} == [[:blank:]] ]]; then
      if ((start >= 0)); then
        words+=("${line:start:i-start}")
        starts+=("$start")
        ends+=("$i")
        start=-1
      fi
    elif ((start < 0)); then
      start=$i
    fi
  done
  for ((n = 0; n < ${#words[@]}; n++)); do
    if ((starts[n] <= point && point <= ends[n])); then
      cword=$n
      word="${line:starts[n]:point-starts[n]}"
      return 0
    fi
    ((starts[n] > point)) && break
  done
  words=("${words[@]:0:n}" "" "${words[@]:n}")
  cword=$n
  word=""
}

# Readline replaces only the part of the word after its last character of COMP_WORDBREAKS
# (after "-iC:" in "-iC:/FI"): each reply, made for the whole word, loses as many characters
# from its start, as __ltrim_colon_completions does for a colon. The part kept is the one
# typed, so a reply whose case differs there is cut by the length all the same.
_fbwidth_keep_typed_start() {
  local word="$1" kept=0 i
  for ((i = ${#word} - 1; i >= 0; i--)); do
    if [[ ${COMP_WORDBREAKS-} == *"${word:i:1}"* ]]; then
      kept=$((i + 1))
      break
    fi
  done
  ((kept > 0)) || return 0
  for i in "${!COMPREPLY[@]}"; do
    COMPREPLY[i]="${COMPREPLY[i]:kept}"
  done
}

# After a first argument --list: its options and host paths.
_fbwidth_list_form() {
  if [[ $word == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--limit= --drive= --help --" -- "$word")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$word")
  fi
}

# After a first argument --fix: the list form's options, its own, and host paths.
_fbwidth_fix_form() {
  if [[ $word == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--diff --limit= --drive= --continuation= --no-backup --help --" -- "$word")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$word")
  fi
}

# The command-line form: -i, -o and -l, their paths, and the words answered as the first
# argument.
_fbwidth_command_line_form() {
  case "$word" in
    -[iIoO]*)
      local option="${word:0:2}" path="${word:2}" kind=file candidate
      [[ $option == -[iI] ]] && kind=directory
      # The shell leaves a ~ glued to an option as it is: the reply names the home itself.
      # shellcheck disable=SC2088
      if [[ $path == "~" || $path == "~/"* ]]; then
        path="$HOME${path:1}"
      fi
      while IFS= read -r candidate; do
        COMPREPLY+=("$option$candidate")
      done < <(_fbwidth_names "$path" "$kind")
      # A directory goes on to its entries: no blank after it.
      if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
      fi
      ;;
    --*)
      # --help and --version are answered only as the one argument; --list and --fix come
      # first.
      if ((cword == 1 && ${#words[@]} == 2)); then
        mapfile -t COMPREPLY < <(compgen -W "--fix --help --list --version" -- "$word")
      elif ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "--fix --list" -- "$word")
      fi
      ;;
    "" | -)
      # The options not given yet; the value follows without a blank.
      local letter n given
      for letter in i o l; do
        given=0
        for ((n = 1; n < ${#words[@]}; n++)); do
          ((n != cword)) && [[ ${words[n]} == -[$letter${letter^^}]* ]] && given=1
        done
        ((given)) || COMPREPLY+=("-$letter")
      done
      compopt -o nospace 2>/dev/null
      ;;
  esac
}

# The words are taken from COMP_LINE and COMP_POINT, not COMP_WORDS, so that the stock
# COMP_WORDBREAKS (":" and "=" among them) changes nothing. Each form of the job (the first
# argument names it) has its own function.
_fbwidth() {
  local LC_ALL=C word="" cword=0
  local -a words=()
  COMPREPLY=()
  _fbwidth_split_line
  local form=_fbwidth_command_line_form
  if ((cword > 1)); then
    case "${words[1]}" in
      --list) form=_fbwidth_list_form ;;
      --fix) form=_fbwidth_fix_form ;;
    esac
  fi
  "$form"
  _fbwidth_keep_typed_start "$word"
  return 0
}
complete -F _fbwidth fbwidth
