#!/usr/bin/env bash
# cmake --install into a fresh prefix: the programs, samples, guide, menu entry and icon,
# and the installed simulator answers --version.
set -uo pipefail
build=${1:?usage: install-test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build" --prefix "$prefix" >/dev/null; then
  echo "FAIL cmake --install"
  exit 1
fi
failures=0
for f in bin/FD-630 bin/fd-data bin/fd-snapshot \
         share/applications/FD-630.desktop share/icons/hicolor/scalable/apps/FD-630.svg \
         share/FD-630/README.md share/FD-630/docs/README.md share/FD-630/samples/data/1.hy3 \
         share/FD-630/samples/data/1tp.csv share/FD-630/samples/sounds/chime.wav \
         share/FD-630/samples/settings/FD-630.in4; do
  if [[ ! -e $prefix/$f ]]; then echo "FAIL missing $f"; failures=$((failures + 1)); fi
done
if [[ -e $prefix/share/FD-630/samples/data/generate ]]; then
  echo "FAIL the sample generators are installed"; failures=$((failures + 1))
fi
desktop=$prefix/share/applications/FD-630.desktop
for line in "Type=Application" "Exec=FD-630" "Icon=FD-630" "Terminal=false"; do
  grep -qx "$line" "$desktop" || { echo "FAIL $desktop lacks $line"; failures=$((failures + 1)); }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || failures=$((failures + 1))
fi
version=$("$prefix/bin/FD-630" --version)
[[ $version =~ ^FD-630\ 4\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL --version printed '$version'"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "ok   installed into a prefix"
[[ $failures -eq 0 ]]
