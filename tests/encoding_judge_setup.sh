#!/bin/sh
# Installs the judge of the decoders, the npm package text-encoding 0.7.0,
# into DIRECTORY (once); skipped (77) where npm or the registry is missing.
#   encoding_judge_setup.sh DIRECTORY
directory=$1
if [ -f "$directory/node_modules/text-encoding/lib/encoding.js" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "no npm: the encodings' judge is skipped"
  exit 77
fi
mkdir -p "$directory" || exit 1
if ! npm install --prefix "$directory" --no-audit --no-fund --no-save text-encoding@0.7.0 >"$directory/npm.log" 2>&1; then
  echo "npm could not install text-encoding 0.7.0 (is the registry reachable?): the encodings' judge is skipped"
  tail -n 5 "$directory/npm.log"
  exit 77
fi
