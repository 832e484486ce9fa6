#!/usr/bin/env bash
# scripts/apt-archive on sample apt source folders: which archive and suite the voice
# package is fetched from.
set -uo pipefail
tool=${1:?usage: apt-archive-test.sh path/to/scripts/apt-archive}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED_OUTPUT EXPECTED_STATUS: runs the tool on $work/NAME.
case_is() {
  local name=$1 expected=$2 status=$3 out rc
  out=$("$tool" "$work/$name" 2>&1); rc=$?
  if [[ $out != "$expected" || $rc -ne $status ]]; then
    echo "FAIL $name: got '$out' (status $rc), expected '$expected' (status $status)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
root() {   # root NAME CODENAME: an empty system with that os-release codename ("" for none)
  mkdir -p "$work/$1/etc/apt/sources.list.d"
  [[ -z $2 ]] || printf 'PRETTY_NAME="Debian"\nVERSION_CODENAME=%s\nID=debian\n' "$2" >"$work/$1/etc/os-release"
}
K=/usr/share/keyrings/debian-archive-keyring.gpg

root oneline bookworm
cat >"$work/oneline/etc/apt/sources.list" <<'X'
# deb http://old.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb http://sec.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/etc/keys/mirror.gpg] http://mirror.example/debian/ bookworm main non-free-firmware  # ours
deb http://second.example/debian bookworm main
X
case_is oneline "http://mirror.example/debian/ bookworm /etc/keys/mirror.gpg" 0

root deb822 bookworm
cat >"$work/deb822/etc/apt/sources.list.d/a-thirdparty.sources" <<'X'
Types: deb
URIs: https://vendor.example/node
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
X
cat >"$work/deb822/etc/apt/sources.list.d/debian.sources" <<'X'
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

# the machine's mirror
Types: deb deb-src
URIs: http://mirror.example/debian
 http://other.example/debian
Suites: bookworm-updates bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBF...
 -----END PGP PUBLIC KEY BLOCK-----
X
case_is deb822 "http://mirror.example/debian bookworm $K" 0

root listdir bookworm
echo "deb http://listed.example/debian bookworm main" >"$work/listdir/etc/apt/sources.list.d/b.list"
printf 'Types: deb\nURIs: http://later.example/debian\nSuites: bookworm\n' >"$work/listdir/etc/apt/sources.list.d/c.sources"
echo "deb http://ignored.example/debian bookworm main" >"$work/listdir/etc/apt/sources.list.d/a.list.disabled"
case_is listdir "http://listed.example/debian bookworm $K" 0

root nocodename ""
printf 'deb http://sec.example/debian-security bookworm-security main\ndeb http://m.example/debian stable main\n' \
  >"$work/nocodename/etc/apt/sources.list"
case_is nocodename "http://m.example/debian stable $K" 0

root onlysecurity bookworm
echo "deb http://sec.example/debian-security bookworm-security main" >"$work/onlysecurity/etc/apt/sources.list"
case_is onlysecurity "" 1

root empty bookworm
case_is empty "" 1

[[ $failures -eq 0 ]]
