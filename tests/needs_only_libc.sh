#!/bin/sh
# The programs run on the C library alone: a C++ runtime would take heap
# memory at start-up and a megabyte of resident memory, which a stray
# function-local static or virtual class pulls in unnoticed.
#   needs_only_libc.sh PROGRAM...
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in $needed; do
    case $library in
      libc.so.*|ld-linux*) ;;
      *) echo "$program needs $library"; status=1 ;;
    esac
  done
done
exit $status
