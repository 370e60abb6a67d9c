#!/bin/sh
# Installs the build tree into a temporary prefix, checks the installed
# files, and runs both installed programs once on the sample.
#   install_test.sh BUILD_DIR SAMPLE_DIR
set -eu
build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for file in bin/sorv bin/parn share/man/man1/sorv.1 share/man/man1/parn.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/sorv" ] && [ -x "$prefix/bin/parn" ]

work="$prefix/work"
cp -r "$sample" "$work"
cd "$work"
"$prefix/bin/parn" page.htm extracted.txt
grep -q "Manual pages	man/index.htm" extracted.txt
"$prefix/bin/sorv" links.txt book.htm -ns > messages.txt
grep -q '(1) links.txt: done!' messages.txt
grep -q '<DT><A HREF="man/index.htm">Manual pages</A>' book.htm
echo "installed programs ran"
