#!/usr/bin/env bash
# `cmake --install` puts every file in place and refreshes the caches, except when staged with
# DESTDIR, where the caches belong to the target system.
set -euo pipefail
build="$1"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

sizes="16 22 24 32 48 64 128 256"

# Width and height from a PNG's header chunk, as "WxH".
png_size() {
  local words
  words=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' ' ')
  set -- $words
  echo "$(( ($1 << 24) + ($2 << 16) + ($3 << 8) + $4 ))x$(( ($5 << 24) + ($6 << 16) + ($7 << 8) + $8 ))"
}

expect_installed() {
  local prefix="$1"
  for f in bin/kalvo bin/kalvo-check bin/kalvo-diff share/applications/kalvo.desktop \
           share/icons/hicolor/scalable/apps/kalvo.svg share/mime/packages/kalvo.xml \
           share/doc/kalvo/README.md share/doc/kalvo/copyright share/doc/kalvo/changelog.Debian.gz \
           share/man/man1/kalvo.1.gz share/man/man1/kalvo-check.1.gz \
           share/man/man1/kalvo-diff.1.gz; do
    [ -f "$prefix/$f" ] || { echo "missing: $prefix/$f"; exit 1; }
  done
  [ -x "$prefix/bin/kalvo" ] && [ -x "$prefix/bin/kalvo-check" ] && [ -x "$prefix/bin/kalvo-diff" ]
  for size in $sizes; do
    local icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kalvo.png"
    [ -f "$icon" ] || { echo "missing: $icon"; exit 1; }
    [ "$(png_size "$icon")" = "${size}x${size}" ] || { echo "$icon is $(png_size "$icon")"; exit 1; }
  done
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$prefix/share/doc/kalvo/copyright"
  gzip -t "$prefix/share/doc/kalvo/changelog.Debian.gz"
  # The program answers without a display and names the README installed beside it, which the
  # About window links to.
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kalvo" --version)" = \
    "kalvo 1.2" ] || { echo "kalvo --version failed"; exit 1; }
  local help
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kalvo" --help)
  grep -qx "The manual: $prefix/share/doc/kalvo/README.md" <<<"$help" ||
    { echo "kalvo --help names another README:"; echo "$help"; exit 1; }
}

log=$(cmake --install "$build" --prefix "$root/direct" 2>&1) || { echo "$log"; exit 1; }
expect_installed "$root/direct"
"$root/direct/bin/kalvo-check" --help >/dev/null
"$root/direct/bin/kalvo-diff" --help >/dev/null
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
