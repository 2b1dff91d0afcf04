#!/usr/bin/env bash
# Traces every write of a protect run into any file, wherever it lies (the folder, the cache,
# the temporary folder, files without a name), and checks that an encrypted protect writes no
# byte of the folder's contents in plain. A text repeated through the files must show in the
# writes of a legacy protect, which packs a plain archive (so the trace does see what is
# written), and in none of the writes of an encrypted one.
# Usage: no_plaintext_on_disk.sh KESTRAVUNA_CLI
set -euo pipefail
cli=$1
# LeakSanitizer cannot work under ptrace; the sanitizer build runs this test too.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
marker='Kontostand Erika Muster 4711'
# As strace -xx shows written bytes.
traced_marker=$(printf '%s' "$marker" | od -An -tx1 | tr -d ' \n' | sed 's/../\\x&/g')
printf 'Passwort 123' >"$work/password"

# Writes of the protect of a new folder with OPTIONS, as traced.
traced_protect() {
  local folder=$work/folder-$1
  shift
  mkdir "$folder"
  for file in eins zwei drei; do
    for line in $(seq 3000); do echo "$marker, Zeile $line"; done >"$folder/$file.txt"
  done
  XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp strace -f -qq -e signal=none \
    -e trace=write,pwrite64,writev,pwritev,pwritev2 -s 16777216 -xx -o "$work/trace" \
    "$cli" -q protect "$@" --password-file "$work/password" "$folder"
  [[ -f $folder/CHIFF.CRY && ! -e $folder/eins.txt ]] || { echo "protect $* did not protect"; exit 1; }
}

mkdir "$work/tmp"
traced_protect legacy
if ! grep -qF -- "$traced_marker" "$work/trace"; then
  echo "the trace misses the plain archive a legacy protect writes: it proves nothing"
  exit 1
fi
traced_protect encrypted --encrypt
if grep -F -- "$traced_marker" "$work/trace" | cut -c1-200; then
  echo "an encrypted protect wrote the contents in plain (lines above)"
  exit 1
fi
echo "encrypted protect: no plain byte of the contents written to any file"
