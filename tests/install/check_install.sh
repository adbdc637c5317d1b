#!/usr/bin/env bash
# `cmake --install` puts every file in place and refreshes the caches, except when staged with
# DESTDIR, where the caches belong to the target system.
set -euo pipefail
build="$1"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

expect_installed() {
  local prefix="$1"
  for f in bin/kalvo bin/kalvo-check share/applications/kalvo.desktop \
           share/icons/hicolor/scalable/apps/kalvo.svg share/mime/packages/kalvo.xml; do
    [ -f "$prefix/$f" ] || { echo "missing: $prefix/$f"; exit 1; }
  done
  [ -x "$prefix/bin/kalvo" ] && [ -x "$prefix/bin/kalvo-check" ]
}

log=$(cmake --install "$build" --prefix "$root/direct" 2>&1) || { echo "$log"; exit 1; }
expect_installed "$root/direct"
"$root/direct/bin/kalvo-check" --help >/dev/null
if command -v update-mime-database >/dev/null; then
  [ -f "$root/direct/share/mime/text/x-ihex.xml" ] || { echo "MIME database not refreshed"; exit 1; }
fi
if command -v update-desktop-database >/dev/null; then
  grep -q '^text/x-ihex=kalvo.desktop;' "$root/direct/share/applications/mimeinfo.cache" ||
    { echo "desktop database not refreshed"; exit 1; }
fi

log=$(DESTDIR="$root/stage" cmake --install "$build" --prefix /usr 2>&1) || { echo "$log"; exit 1; }
expect_installed "$root/stage/usr"
leftovers=$(find "$root/stage" -name mime.cache -o -name mimeinfo.cache -o -name icon-theme.cache)
if [ -n "$leftovers" ]; then echo "caches written into DESTDIR: $leftovers"; exit 1; fi
echo "install: OK"
