#!/usr/bin/env bash
# The launcher passes desktop-file-validate, and the MIME package is well-formed XML that
# update-mime-database turns into a type for *.hex.
set -euo pipefail
resources="$1"

for tool in desktop-file-validate xmllint update-mime-database; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

# desktop-file-validate exits 0 on hints too; only errors and warnings count here.
report=$(desktop-file-validate "$resources/kalvo.desktop" 2>&1) || { echo "$report"; exit 1; }
if [ -n "$report" ]; then echo "$report"; exit 1; fi
grep -qx 'Exec=kalvo %F' "$resources/kalvo.desktop"
grep -qx 'MimeType=text/x-ihex;' "$resources/kalvo.desktop"

xmllint --noout "$resources/kalvo-mime.xml" "$resources/kalvo.svg"

db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
mkdir -p "$db/mime/packages"
cp "$resources/kalvo-mime.xml" "$db/mime/packages/kalvo.xml"
# update-mime-database reports a bad package but still exits 0, so any message fails the test.
# XDG_DATA_HOME puts the scratch database on the search path, which silences its note about that.
errors=$(XDG_DATA_HOME="$db" update-mime-database "$db/mime" 2>&1)
if [ -n "$errors" ]; then echo "$errors"; exit 1; fi
grep -q '^50:text/x-ihex:\*\.hex$' "$db/mime/globs2"
grep -qx 'text/x-ihex text/plain' "$db/mime/subclasses"
echo "desktop files: OK"
