#!/usr/bin/env bash
# Builds zstd's library for 64-bit Windows as a static library with multithreading, with the
# MinGW-w64 toolchain, from Debian's own source package of exactly the version the Linux build
# links (libzstd-dev), so both platforms run the same code and nothing comes from outside
# Debian's archive. Installs into a fixed prefix with the source version beside it, and does
# nothing when that version is already there: the build takes minutes, once per machine and
# Debian version.
# Called by scripts/install-deps.sh (group windows) once the toolchain is installed.
# Usage: scripts/install-mingw-zstd.sh [PREFIX]
#   PREFIX: a folder of its own, replaced as a whole (default /opt/kestravuna/mingw-zstd,
#   where cmake/KestravunaZstd.cmake looks)
set -euo pipefail
prefix=${1:-/opt/kestravuna/mingw-zstd}
[[ $(id -u) -eq 0 ]] || exec sudo bash "$0" "$@"

version=$(dpkg-query -W -f='${source:Version}' libzstd-dev)
source_package=$(dpkg-query -W -f='${source:Package}' libzstd-dev)
stamp=$prefix/debian-source-version
installed() { [[ -f "$stamp" && "$(cat "$stamp")" == "$version" && -f "$prefix/lib/libzstd.a" ]]; }
mkdir -p "$(dirname "$prefix")"
# Workers sharing the machine may run this at the same time: one builds, the others wait for it.
exec 9>"$prefix.lock"
flock 9
if installed; then
  echo "zstd for Windows: $version in $prefix"
  exit 0
fi
[[ ! -e "$prefix" || -f "$stamp" ]] || { echo "$prefix was not made by $0: remove it first" >&2; exit 1; }

echo "zstd for Windows: building Debian's $source_package $version with MinGW-w64"
start=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Source entries for the Debian mirrors this machine's apt already uses, in an apt state of its
# own: the machine's apt configuration and package lists stay as they are.
mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    >"$work/apt/sources/debian.sources"
else
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/apt/sources/debian.list"
fi
# The files land in this private folder, which apt's unprivileged download user cannot enter.
apt_options=(-o APT::Sandbox::User=root -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$work/apt/sources" -o Dir::State::Lists="$work/apt/lists"
  -o Dir::Cache="$work/apt/cache")
apt-get "${apt_options[@]}" update -qq
# apt checks the files against the signed index; dpkg-source unpacks them and applies Debian's
# patches.
mkdir "$work/source"
if ! (cd "$work/source" && apt-get "${apt_options[@]}" source -qq "$source_package=$version"); then
  # The mirror may lack the sources of a security update. Then the newest other Debian revision
  # of the same upstream release is built; the stamp still names the Linux version it stands
  # for, so that it is built once, and the version built is written beside it.
  upstream=${version%-*}
  built=$(apt-cache "${apt_options[@]}" showsrc "$source_package" | sed -n 's/^Version: //p' |
    grep -F "$upstream-" | grep -vxF "$version" | sort -V | tail -n 1)
  [[ -n "$built" ]] || { echo "no source of $source_package $upstream to be had" >&2; exit 1; }
  echo "zstd for Windows: the sources of $version cannot be fetched; building $built"
  rm -rf "$work/source" && mkdir "$work/source"
  (cd "$work/source" && apt-get "${apt_options[@]}" source -qq "$source_package=$built")
fi
source_dir=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name "${source_package}-*")

cd "$source_dir/lib"
# Only the library, static, with the worker threads (ZSTD_c_nbWorkers) built in; zstd's own
# thread layer uses the Windows threads there.
make_options=(CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar
  RANLIB=x86_64-w64-mingw32-ranlib "CPPFLAGS=-DZSTD_MULTITHREAD" PREFIX="$prefix")
make --quiet -j "$(nproc)" "${make_options[@]}" libzstd.a >"$work/make.log" 2>&1 ||
  { tail -n 60 "$work/make.log"; exit 1; }

x86_64-w64-mingw32-nm --defined-only libzstd.a >"$work/symbols"
for symbol in ZSTD_compress2 ZSTD_CCtx_setParameter ZSTD_compressStream2 ZSTD_decompressStream \
  ZSTDMT_createCCtx_advanced; do
  grep -qw "T $symbol" "$work/symbols" || { echo "the zstd library lacks $symbol" >&2; exit 1; }
done

# Installed beside the prefix and moved into place whole: a run cut off half-way leaves the old
# library or none, never a mixture, and is built again next time.
stage=$prefix.new
rm -rf "$stage"
mkdir -p "$stage$prefix/lib" "$stage$prefix/include"
install -m 0644 libzstd.a "$stage$prefix/lib/"
install -m 0644 zstd.h zstd_errors.h zdict.h "$stage$prefix/include/"
echo "$version" >"$stage$prefix/debian-source-version"
echo "${built:-$version}" >"$stage$prefix/built-source-version"
rm -rf "$prefix"
mv "$stage$prefix" "$prefix"
rm -rf "$stage"
echo "zstd for Windows: $version installed in $prefix in $(($(date +%s) - start)) s"
