# SPDX-License-Identifier: MIT
# bash completion for fbwidth: the options -i, -o and -l, host paths after -i (a directory)
# and -o (a file), and --help and --version as the one argument; after a first argument
# --list, its options and host paths. A value is glued to its
# option letter (-i/srv/bbs/BBS), so the word being completed is the option and its path
# together. The letters work in either case, as they do for fbwidth itself.

_fbwidth() {
  local word="${COMP_WORDS[COMP_CWORD]}"
  COMPREPLY=()
  if [[ ${COMP_WORDS[1]-} == --list ]] && ((COMP_CWORD > 1)); then
    if [[ $word == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--limit= --drive= --help --" -- "$word")
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    else
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$word")
    fi
    return 0
  fi
  case "$word" in
    -[iIoO]*)
      local option="${word:0:2}" path="${word:2}" kind=-f candidate
      [[ $option == -[iI] ]] && kind=-d
      # The shell leaves a ~ glued to an option as it is: the reply names the home itself.
      # shellcheck disable=SC2088
      if [[ $path == "~" || $path == "~/"* ]]; then
        path="$HOME${path:1}"
      fi
      while IFS= read -r candidate; do
        [[ -d $candidate ]] && candidate+=/
        COMPREPLY+=("$option$candidate")
      done < <(compgen "$kind" -- "$path")
      # A directory goes on to its entries: no blank after it.
      if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
      fi
      ;;
    --*)
      # --help and --version are answered only as the one argument; --list comes first.
      if ((COMP_CWORD == 1 && ${#COMP_WORDS[@]} == 2)); then
        mapfile -t COMPREPLY < <(compgen -W "--help --list --version" -- "$word")
      elif ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "--list" -- "$word")
      fi
      ;;
    "" | -)
      # The options not given yet; the value follows without a blank.
      local letter n given
      for letter in i o l; do
        given=0
        for ((n = 1; n < ${#COMP_WORDS[@]}; n++)); do
          ((n != COMP_CWORD)) && [[ ${COMP_WORDS[n]} == -[$letter${letter^^}]* ]] && given=1
        done
        ((given)) || COMPREPLY+=("-$letter")
      done
      compopt -o nospace 2>/dev/null
      ;;
  esac
  return 0
}
complete -F _fbwidth fbwidth
