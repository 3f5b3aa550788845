#!/usr/bin/env bash
# Builds static libraries for a target that has no Debian packages of them
# here, from Debian's own source packages, into a cache: DEPS/include,
# DEPS/lib. For 64-bit Windows (MinGW-w64): SDL2, zlib, libpng and giflib;
# for a Linux processor, by its toolchain file cmake/TRIPLE.cmake: zlib,
# libpng and giflib (its build is headless). Also lays the header-only
# nlohmann-json beside them. Does nothing when the cache is complete.
# Usage: source_libs.sh windows|TRIPLE DEPS
set -euo pipefail

target=$1
deps="$(mkdir -p "$2" && cd "$2" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "$target" == windows ]]; then
  toolchain="$root/cmake/mingw-w64-x86_64.cmake"
  packages=(zlib libpng1.6 giflib libsdl2)
  cc=x86_64-w64-mingw32-gcc-posix
  ar=x86_64-w64-mingw32-gcc-ar-posix
  deps_variable=TORUS_WINDOWS_DEPS
  pic=OFF
  cflags=(-O2)
else
  toolchain="$root/cmake/$target.cmake"
  packages=(zlib libpng1.6 giflib)
  cc=$target-gcc
  ar=$target-gcc-ar
  deps_variable=TORUS_CROSS_DEPS
  pic=ON  # the programs are position-independent, as Debian's compilers make them
  cflags=(-O2 -fPIC -DHAVE_UNISTD_H)
fi
[[ -f "$toolchain" ]] || { echo "source_libs.sh: no toolchain file $toolchain" >&2; exit 2; }
stamp="$deps/.complete"
[[ -f "$stamp" && "$(cat "$stamp")" == "${packages[*]}" ]] && exit 0

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work="$deps/build"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# A private apt state that knows the deb-src twins of this machine's Debian
# sources: the machine's own lists and configuration stay as they are.
sources="$work/apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f "$file" ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$sources"
done
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$file" ]] && sed 's/^Types:.*/Types: deb-src/' "$file" >>"$sources.d.sources" && echo >>"$sources.d.sources"
done
mkdir -p "$work/apt/parts"
[[ -f "$sources.d.sources" ]] && mv "$sources.d.sources" "$work/apt/parts/debian.sources"
touch "$sources"
apt=(apt-get -q -o DPkg::Lock::Timeout=900 -o APT::Sandbox::User=root
  -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts="$work/apt/parts"
  -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
echo "source_libs.sh: fetching the sources of ${packages[*]}" >&2
"${apt[@]}" update >/dev/null
# The release's own versions: security archives may keep no sources.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
(cd "$work/src" && "${apt[@]}" source "${packages[@]/%//$codename}" >/dev/null 2>&1) ||
  { echo "source_libs.sh: apt-get source failed (is dpkg-dev installed?)" >&2; exit 1; }

source_dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }
mkdir -p "$deps/include" "$deps/lib"

# Static archive of C files compiled as they are: name, source folder, files.
archive() {
  local name=$1 src=$2
  shift 2
  local objects=()
  for file in "$@"; do
    $cc "${cflags[@]}" -c "$src/$file.c" -o "$work/$name-$file.o"
    objects+=("$work/$name-$file.o")
  done
  $ar rcs "$deps/lib/lib$name.a" "${objects[@]}"
}

echo "source_libs.sh: zlib" >&2
zlib="$(source_dir zlib)"
archive z "$zlib" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
  inftrees trees uncompr zutil
cp "$zlib/zlib.h" "$zlib/zconf.h" "$deps/include/"

cmake_build() {  # name, source, options...
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$work/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -D$deps_variable="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=$pic -DCMAKE_INSTALL_PREFIX="$deps" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -Wno-dev "$@" >/dev/null
  cmake --build "$work/$name" -j"$jobs" >/dev/null
  cmake --install "$work/$name" >/dev/null
}

echo "source_libs.sh: libpng" >&2
cmake_build libpng "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON

echo "source_libs.sh: giflib" >&2
gif="$(source_dir giflib)"
archive gif "$gif" dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize
cp "$gif/gif_lib.h" "$deps/include/"

if [[ " ${packages[*]} " == *" libsdl2 "* ]]; then
  echo "source_libs.sh: SDL2 (about a minute)" >&2
  cmake_build sdl2 "$(source_dir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
fi

# nlohmann-json is headers only: Debian's copy serves the tests as it is.
cp -r /usr/include/nlohmann "$deps/include/"
mkdir -p "$deps/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"

rm -rf "$work"
echo "${packages[*]}" >"$stamp"
