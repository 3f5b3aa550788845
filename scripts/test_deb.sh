#!/usr/bin/env bash
# Installs the Debian package on this machine with dpkg -i, checks what it
# installed (the program, its manual page, the desktop entry, the icons), and
# removes it with dpkg -r, checking that nothing of it stays; then the same
# with the video package beside it (torusdemo-video), when the build made
# one: without it --video says the module is missing, with it --video
# records. It changes the
# machine, so it needs root or sudo, and refuses to run where the package is
# already installed. make test-deb runs it after make deb.
# Usage: scripts/test_deb.sh PACKAGE.deb   (TORUSDEMO names the build's program)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="$(realpath "$1")"
built="${TORUSDEMO:-$root/build/torusdemo}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

package="$(dpkg-deb -f "$deb" Package)"
version="$(dpkg-deb -f "$deb" Version)"
status() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true; }
fail() { echo "test_deb.sh: FAIL: $*" >&2; exit 1; }

if [[ "$(status)" != "" && "$(status)" != "not-installed" ]]; then
  echo "test_deb.sh: $package is already installed here ($(status)); remove it first" >&2
  exit 1
fi

# dpkg has no lock timeout of its own: other installs may hold its lock a
# while, so wait for them as apt-get -o DPkg::Lock::Timeout would.
dpkg_waiting() {
  local output
  for _ in $(seq 300); do
    if output="$("${sudo[@]}" dpkg "$@" 2>&1)"; then
      return 0
    fi
    [[ "$output" == *"lock"* ]] || { echo "$output" >&2; return 1; }
    sleep 3
  done
  echo "$output" >&2
  return 1
}

video_deb="$(ls "$(dirname "$deb")"/torusdemo-video_"${version}"_*.deb 2>/dev/null | head -n 1 || true)"

work="$(mktemp -d)"
installed=0
cleanup() {
  # A failed check still leaves the machine as it was.
  [[ $installed -eq 1 ]] && dpkg_waiting -r torusdemo-video "$package" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "test_deb.sh: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "test_deb.sh: Depends: $(dpkg-deb -f "$deb" Depends)"
installed=1  # from here on, even a failed dpkg -i is undone
dpkg_waiting -i "$deb"
[[ "$(status)" == "installed" ]] || fail "dpkg -i left $package $(status)"
dpkg -L "$package" | sort >"$work/files"
echo "test_deb.sh: installed files:"
while read -r path; do [[ -f "$path" ]] && echo "  $path"; done <"$work/files"

# The program on the path, with the package's version, computing the frames
# the build's program computes.
[[ "$(command -v torusdemo)" == /usr/bin/torusdemo ]] || fail "torusdemo on the path is $(command -v torusdemo)"
said="$(torusdemo --version | head -n 1)"
[[ "$said" == "torusdemo $version" || "$said" == "torusdemo $version "* ]] || fail "torusdemo --version says '$said'"
mkdir "$work/installed" "$work/built"
torusdemo --headless --frames 3 --capture "$work/installed/f%d.png" || fail "the headless capture failed"
"$built" --headless --frames 3 --capture "$work/built/f%d.png" || fail "the build's program $built failed"
diff -r "$work/installed" "$work/built" >/dev/null || fail "the installed program's frames differ from the build's"
[[ $(ls "$work/installed" | wc -l) -eq 3 ]] || fail "the headless capture wrote $(ls "$work/installed")"

# The manual page: found by man, and formatted without a warning.
page="$(man -w torusdemo)" || fail "man -w torusdemo finds no page"
[[ "$page" == /usr/share/man/man6/torusdemo.6.gz ]] || fail "man -w torusdemo gives $page"
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
[[ -z "$warnings" ]] || fail "the manual page has warnings: $warnings"

# The desktop entry: valid, and its command opens the window (on a virtual
# display) and ends with exit status 0.
entry=/usr/share/applications/torusdemo.desktop
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $report"
[[ -z "$report" ]] || fail "desktop-file-validate: $report"
command="$(sed -n 's/^Exec=//p' "$entry")"
timeout 60 xvfb-run -a $command --frames 3 || fail "the desktop entry's command '$command' failed"

# One icon in each size folder, of that size.
icons="$(grep '^/usr/share/icons/hicolor/.*/apps/torusdemo.png$' "$work/files")"
[[ -n "$icons" ]] || fail "no icons installed"
for icon in $icons; do
  size="$(basename "$(dirname "$(dirname "$icon")")")"
  file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," || fail "$icon is $(file -b "$icon")"
done
# Where the icon theme keeps a cache, dpkg's trigger has added them to it.
cache=/usr/share/icons/hicolor/icon-theme.cache
cached() { [[ -f "$cache" ]] && command -v gtk-update-icon-cache >/dev/null && grep -q torusdemo "$cache"; }
if [[ -f "$cache" ]] && command -v gtk-update-icon-cache >/dev/null && ! cached; then
  fail "the icon cache does not name torusdemo"
fi

# The video package: --video fails (exit 1) and names the module until it is
# installed, and records once it is.
if [[ -n "$video_deb" ]]; then
  echo "test_deb.sh: $(basename "$video_deb"): Depends: $(dpkg-deb -f "$video_deb" Depends)"
  status=0
  said="$(torusdemo --headless --frames 2 --video "$work/v.mkv" 2>&1)" || status=$?
  [[ $status -eq 1 && "$said" == *"video module"* ]] || fail "--video without the video package: $status, $said"
  dpkg_waiting -i "$video_deb"
  dpkg -L torusdemo-video | sort >>"$work/files"
  torusdemo --version | grep -q '^video: .mkv (FFV1)' || fail "torusdemo --version lists $(torusdemo --version | tail -n 1)"
  torusdemo --headless --frames 2 --video "$work/v.mkv" || fail "--video with the video package failed"
  [[ -s "$work/v.mkv" ]] || fail "--video wrote no video"
  dpkg_waiting -r torusdemo-video
fi

dpkg_waiting -r "$package"
installed=0
[[ "$(status)" == "" || "$(status)" == "not-installed" ]] || fail "dpkg -r left $package $(status)"
while read -r path; do
  # Folders the package shares with others (/usr/share/...) stay; its own go.
  if [[ -e "$path" && ! -d "$path" ]] || [[ -d "$path" && "$path" == */torusdemo ]]; then
    fail "dpkg -r left $path"
  fi
done <"$work/files"
if man -w torusdemo >/dev/null 2>&1; then fail "man still finds torusdemo"; fi
# The triggers rebuilt the icon cache without the icons. man-db's trigger
# keeps stale index entries until its daily run purges them: purge as it does.
if cached; then fail "the icon cache still names torusdemo"; fi
"${sudo[@]}" mandb -q
if whatis torusdemo >/dev/null 2>&1; then fail "whatis still finds torusdemo"; fi
echo "test_deb.sh: installed, checked and removed $package $version"
