#!/bin/bash
# The bash completion of parn and sorv: each case is a command line typed up
# to the cursor (the last word, maybe empty, is the one being completed) and
# the completions, sorted, in a folder that holds two pages, two lists and a
# directory. With BUILD_DIR, the build is also installed into a temporary
# prefix, and the completion must be there under both commands' names.
#   bash_completion_test.sh COMPLETION_FILE [BUILD_DIR]
set -u
completion=$1
build=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }

cd "$work" || exit 1
mkdir docs
touch page.htm guide.HTML links.txt notes.txt

cases=(
  "parn |docs guide.HTML page.htm"
  "parn g|guide.HTML"
  "parn -|--help --version -h"
  "parn page.htm |docs guide.HTML links.txt notes.txt page.htm"
  "parn page.htm out.txt |-b -l -m -t"
  "parn page.htm - |-b -l -m -t"
  "parn page.htm out.txt -m |-b -l -t"
  "parn page.htm out.txt -m -b |file:// http:// https://"
  "parn page.htm out.txt -m -b ht|http:// https://"
  "parn page.htm out.txt -m -b do|docs"
  "parn page.htm out.txt -m -b https://docs.example.org/ -t |-l"
  "parn page.htm out.txt -l |docs guide.HTML links.txt notes.txt page.htm"
  "parn page.htm out.txt -l -|-b -m -t"
  "parn page.htm out.txt -t -m -l n|notes.txt"
  "sorv |docs guide.HTML links.txt notes.txt page.htm"
  "sorv l|links.txt"
  "sorv --h|--help"
  "sorv links.txt |docs guide.HTML links.txt notes.txt page.htm"
  "sorv links.txt book.htm |-ns"
  "sorv links.txt book.htm -ns |"
)

failures=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=${case#*|}
  read -r -a COMP_WORDS <<< "$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "_${COMP_WORDS[0]}" 2>/dev/null
  found=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  found=${found% }
  found=${found# }
  if [[ $found != "$expected" ]]; then
    echo "FAILED '$line': expected '$expected', found '$found'"
    failures=$((failures + 1))
  fi
done

for command in parn sorv; do
  [[ $(complete -p "$command") == "complete -F _$command $command" ]] ||
    { echo "FAILED: $command has no completion"; failures=$((failures + 1)); }
done

if [[ -n $build ]]; then
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" > /dev/null || exit 1
  for command in parn sorv; do
    installed="$prefix/share/bash-completion/completions/$command"
    if ! cmp -s "$installed" "$completion"; then
      echo "FAILED: not installed: $installed"
      failures=$((failures + 1))
    fi
  done
fi

((failures == 0)) && echo "${#cases[@]} completions as expected"
exit $((failures > 0))
