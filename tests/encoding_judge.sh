#!/bin/sh
# Runs the decoders' judge where node and text-encoding are there.
#   encoding_judge.sh DIRECTORY TOOL INDEX_DIR JUDGE_JS
directory=$1 tool=$2 indexes=$3 judge=$4
if ! command -v node >/dev/null 2>&1; then
  echo "no node: the encodings' judge is skipped"
  exit 77
fi
if [ ! -f "$directory/node_modules/text-encoding/lib/encoding.js" ]; then
  echo "text-encoding is not installed in $directory (EncodingJudgeSetup): the encodings' judge is skipped"
  exit 77
fi
if [ ! -f "$indexes/encodings.json" ]; then
  echo "no index files in $indexes: the encodings' judge is skipped"
  exit 77
fi
exec node "$judge" "$directory" "$tool" "$indexes"
