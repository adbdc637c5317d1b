#!/usr/bin/env bash
# `make package`: the Debian package holds the files under /usr, depends on what the programs
# load at run time, and lintian (when installed) reports no error.
set -euo pipefail
build="$1"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1) || { echo "$log"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'kalvo_*.deb')
[ -n "$deb" ] || { echo "no package made:"; echo "$log"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for needed in qt6-translations-l10n libqt6svg6 libqt6widgets6 libqscintilla2-qt6 libcapstone; do
  grep -q "$needed" <<<"$depends" || { echo "Depends lacks $needed: $depends"; exit 1; }
done

recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q gputils <<<"$recommends" || { echo "Recommends lacks gputils: $recommends"; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/kalvo ./usr/bin/kalvo-check ./usr/bin/kalvo-diff ./usr/share/doc/kalvo/README.md \
         ./usr/share/doc/kalvo/copyright ./usr/share/doc/kalvo/changelog.Debian.gz \
         ./usr/share/icons/hicolor/scalable/apps/kalvo.svg \
         ./usr/share/icons/hicolor/256x256/apps/kalvo.png ./usr/share/man/man1/kalvo.1.gz \
         ./usr/share/man/man1/kalvo-diff.1.gz; do
  grep -qx -- "$f" <<<"$files" || { echo "not in the package: $f"; exit 1; }
done
if grep -q '^\./usr/local/' <<<"$files"; then echo "package installs under /usr/local"; exit 1; fi

if command -v lintian >/dev/null; then
  report=$(lintian "$deb" 2>&1 || true)
  if grep -q '^E: ' <<<"$report"; then echo "$report"; exit 1; fi
  echo "$report"
else
  echo "lintian is not installed: its check is left out"
fi
echo "package: OK"
