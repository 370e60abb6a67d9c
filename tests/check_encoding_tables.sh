#!/bin/sh
# Writes the encoding tables again from the index files and compares them
# with the committed ones.
#   check_encoding_tables.sh PYTHON SOURCE_DIR INDEX_DIR BUILD_DIR
python=$1 source=$2 indexes=$3 build=$4
if [ ! -f "$indexes/encodings.json" ]; then
  echo "no index files in $indexes: skipped"
  exit 77
fi
"$python" "$source/link_extractor/html/encoding/make_encoding_tables.py" "$indexes" \
  "$build/encoding_tables.inc" || exit 1
if ! cmp "$source/link_extractor/html/encoding/encoding_tables.inc" "$build/encoding_tables.inc"; then
  echo "link_extractor/html/encoding/encoding_tables.inc is not what make_encoding_tables.py writes" >&2
  exit 1
fi
