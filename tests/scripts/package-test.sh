#!/usr/bin/env bash
# The Debian package of a build: made with CPack, its files and fields read with dpkg-deb.
# As root with a usable apt-get (as in CI) it is also installed with apt-get,
# /usr/bin/FD-630 --version run, and removed again; skipped when fd-630 is already
# installed on the machine (someone's own) or when not root.
set -uo pipefail
build=${1:?usage: package-test.sh BUILD_DIR}
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  { echo "dpkg-deb or dpkg-shlibdeps missing: skipped"; exit 0; }
out=$(mktemp -d)
installed_here=0
cleanup() {
  if [ $installed_here = 1 ]; then
    apt-get purge -y -q fd-630 >/dev/null 2>&1 || dpkg --purge fd-630 >/dev/null 2>&1
  fi
  rm -rf "$out"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ! (cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL cpack"
  exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$out/fd-630_${version}_amd64.deb
[ -f "$deb" ] || { ls "$out"; echo "FAIL no $deb"; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/FD-630 /usr/bin/fd-data /usr/bin/fd-snapshot /usr/bin/fd-edit /usr/bin/fd-record \
         /usr/bin/fd-ctl /usr/bin/fd-gen-sounds /usr/share/applications/FD-630.desktop \
         /usr/share/icons/hicolor/scalable/apps/FD-630.svg /usr/share/FD-630/docs/README.md \
         /usr/share/FD-630/samples/settings/FD-630.in4 /usr/share/FD-630/samples/data/1.hy3 \
         /usr/share/FD-630/samples/sounds/chime.wav; do
  grep -qx "$f" <<<"$files" || fail "the package lacks $f"
done
grep -q 'libfd_media\.so$' <<<"$files" || fail "the package lacks the recording module libfd_media.so"
grep -q '/generate$' <<<"$files" && fail "the sample generators are in the package"
grep -Eq '^/usr/local|^/(work|tmp|root|home)/' <<<"$files" && fail "files outside /usr: $(grep -E '^/usr/local|^/(work|tmp|root|home)/' <<<"$files" | head -3)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fd-630 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# From dpkg-shlibdeps (the programs link Qt) and the libraries opened when needed.
for d in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libfluidsynth3 libc6; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
recommends=$(field Recommends)
for r in open-jtalk hts-voice-nitech-jp-atr503-m001 timgm6mb-soundfont; do
  grep -q "$r" <<<"$recommends" || fail "Recommends lacks $r: $recommends"
done

# Installing touches the machine: only as root with apt-get, only when fd-630 is nobody's
# yet, one test run at a time (the lock is held until the package is removed again).
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "not root or no apt-get: install and removal skipped"
elif dpkg-query -W -f='${Status}' fd-630 2>/dev/null | grep -q 'installed'; then
  echo "fd-630 is installed on this machine already: install and removal skipped"
else
  exec 9>/tmp/fd-630-package-test.lock
  flock -w 300 9 || { echo "FAIL another package test holds the lock"; exit 1; }
  installed_here=1
  if ! apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$out/apt.log" 2>&1; then
    cat "$out/apt.log"
    fail "apt-get install $deb"
  else
    v=$(/usr/bin/FD-630 --version)
    [ "$v" = "FD-630 $version" ] || fail "/usr/bin/FD-630 --version printed '$v'"
    [ -x /usr/bin/fd-data ] || fail "no /usr/bin/fd-data after the install"
    if ! apt-get remove -y -q -o DPkg::Lock::Timeout=120 fd-630 >"$out/apt.log" 2>&1; then
      cat "$out/apt.log"
      fail "apt-get remove fd-630"
    fi
    installed_here=0
    for f in /usr/bin/FD-630 /usr/share/FD-630 /usr/share/applications/FD-630.desktop; do
      [ -e "$f" ] && fail "$f is left after apt-get remove"
    done
    dpkg-query -W -f='${Status}' fd-630 2>/dev/null | grep -q 'installed' && fail "fd-630 still installed"
    # remove leaves dpkg's record of the package; the test leaves the machine as it found it
    dpkg --purge fd-630 >/dev/null 2>&1
  fi
fi
[ $failures -eq 0 ] && echo "ok   the package $deb"
[ $failures -eq 0 ]
