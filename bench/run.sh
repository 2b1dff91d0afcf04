#!/usr/bin/env bash
# Builds the benchmark, assembles its inputs from files on this machine and prints our figures
# beside zlib, LZ4, zstd, tar, gzip and find, measured on the same input in the same run:
#   1. the codecs and the compressor component (bench/codec_bench) on a mixed corpus of 64 MiB,
#   2. peak memory of `kestravuna-cli compress` and `decompress` on a 1 GiB file,
#   3. pack and unpack of a folder of about 200 files and 64 MiB (source text, documents, photos,
#      archives and, for most of its bytes, shared libraries), against tar,
#   4. protect and restore of that folder, against tar | gzip -6 (the targets), tar | zstd -3,
#      zip -6 and 7z a -mx=1,
#   5. protect and restore with and without --encrypt, on that folder and on a small one of its
#      files (up to 8 MiB), and what encryption adds to each,
#   6. a scan of a tree of 100,000 files, against find | wc -l (names only) and du -sb (which,
#      like the scan, needs every file's size),
#   7. the encrypted container against what a user would pick instead, on the folder of
#      section 3 and on a generated folder of about 1 GiB in a few thousand files (more than
#      the legacy archive holds, so the legacy figures take its first 255 files): legacy and
#      encrypted protect and restore, tar | zstd -3 -T2, tar | gzip -6, tar | zstd -3 -T2 |
#      age and 7-Zip -mx=1 -mhe=on -p, each with its way back, with time and peak memory.
# Sections 2 to 7 run once kestravuna-cli offers their commands, else say "not yet available".
#
# Usage: bench/run.sh [--quick] [--only SECTION,...]
#   --quick  mode good's memory run uses the 64 MiB corpus instead of the 1 GiB file
#   --only   runs only the sections named: codecs, memory, pack, protect, encrypt, scan, large
# Environment: KESTRAVUNA_BENCH_DIR (work folder, default build/bench/work; about 3 GiB free
# needed), KESTRAVUNA_BENCH_REPS (runs per figure, best taken; default 5 for the codecs, at
# most 3 for the command-line sections), KESTRAVUNA_BENCH_LARGE_MIB (the size of section 7's
# generated folder, default 1024; 64 gives a quick look), KESTRAVUNA_BENCH_LARGE_REPS (runs per
# figure in section 7, best taken; default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0 only=
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --only) only=${2:-}; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--only SECTION,...]" >&2; exit 2 ;;
  esac
  shift
done
# True when section $1 is to run.
wanted() { [[ -z "$only" || ",$only," == *",$1,"* ]]; }
# Prints the heading $2 of section $1; false when the section is not to run.
section() { wanted "$1" || return 1; echo; echo "== $2"; }

bash scripts/install-deps.sh build bench

reps=${KESTRAVUNA_BENCH_REPS:-5}
cli_reps=$((reps < 3 ? reps : 3))
work=${KESTRAVUNA_BENCH_DIR:-$root/build/bench/work}
mkdir -p "$work"
work=$(cd "$work" && pwd)
mib=$((1024 * 1024))

echo "== build (Release)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVUNA_BENCH=ON \
  -DKESTRAVUNA_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target codec_bench
bench=$root/build/bench/bench/codec_bench
cli=$root/build/bench/cli/kestravuna-cli
if ! cmake --build build/bench -j "$(nproc)" --target kestravuna-cli >"$work/cli-build.log" 2>&1; then
  echo "kestravuna-cli does not build (see $work/cli-build.log); its sections are skipped"
  cli=
fi

# ---------------------------------------------------------------------------------------------
# Helpers

# Appends to the file $1 the contents of the files named (NUL-separated) on standard input,
# read with the command $3 (cat, or zcat -f for their text), until it has grown by $2 bytes.
# Prints the bytes appended.
append_files() {
  local out=$1 budget=$2 reader=${3:-cat}
  local names before after
  names=$(mktemp)
  cat >"$names"  # the whole list, so that its writer never meets a closed pipe
  before=$(stat -c %s "$out")
  # head stops reading once the budget is reached; the readers' broken pipe is expected.
  { xargs -0 -r -a "$names" $reader -- 2>/dev/null || true; } | head -c "$budget" >>"$out" || true
  after=$(stat -c %s "$out")
  rm -f "$names"
  echo $((after - before))
}

# Sorted, NUL-separated lists of regular files, so that the inputs are the same on every run
# on the same machine. Folders missing on this machine are passed over.
list() { { find "$@" -type f -print0 2>/dev/null || true; } | sort -z; }

# Runs "$@" and prints its wall-clock time in microseconds; output goes to $work/last.log.
time_us() {
  local start end
  start=$(date +%s%N)
  if ! "$@" >"$work/last.log" 2>&1; then
    echo "failed: $*" >&2
    cat "$work/last.log" >&2
    return 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Prints one comparison row: label, our time, reference label and time, target factor (0: none).
compare_row() {
  local label=$1 ours=$2 reference_label=$3 reference=$4 limit=$5
  awk -v l="$label" -v o="$ours" -v rl="$reference_label" -v r="$reference" -v t="$limit" 'BEGIN {
    ratio = o / (r > 0 ? r : 1)
    if (t > 0) target = sprintf("<= %.1fx  %s", t, ratio <= t ? "met" : "MISSED")
    printf "%-34s %10.3f s   %-28s %10.3f s %7.2fx  %s\n", l, o / 1e6, rl, r / 1e6, ratio, target
  }'
}

compare_header() {
  printf "%-34s %12s   %-28s %12s %8s  %7s\n" "kestravuna-cli" "time" "reference" "time" "ratio" "target"
}

# True when kestravuna-cli lists every command named.
has_commands() {
  [[ -n "$cli" ]] || return 1
  local help
  help=$("$cli" --help 2>/dev/null) || return 1
  local name
  for name in "$@"; do
    grep -qE "^  $name( |$)" <<<"$help" || return 1
  done
}

min() { if (($1 < $2)); then echo "$1"; else echo "$2"; fi; }

# ---------------------------------------------------------------------------------------------
# 1. The codecs on a mixed corpus

corpus=$work/corpus.bin
corpus_size=$((64 * mib))
if (wanted codecs || wanted memory || wanted large) && [[ ! -f "$corpus" || $(stat -c %s "$corpus") -ne $corpus_size ]]; then
  echo "== assembling the corpus (64 MiB of headers, text, shared libraries, compressed files)"
  : >"$corpus"
  got=$(list /usr/include \( -name '*.h' -o -name '*.hpp' \) | append_files "$corpus" $((20 * mib)))
  echo "  headers from /usr/include:             $got bytes"
  got=$(list /usr/share/man -name '*.gz' | append_files "$corpus" $((8 * mib)) "zcat -f")
  echo "  man pages from /usr/share/man (text):  $got bytes"
  got=$(list /usr/share/doc /usr/share/common-licenses ! -name '*.gz' ! -name '*.xz' ! -name '*.bz2' \
        | append_files "$corpus" $((4 * mib)))
  echo "  documents from /usr/share/doc:         $got bytes"
  got=$(list /usr/lib /usr/lib64 -name '*.so*' | append_files "$corpus" $((24 * mib)))
  echo "  shared libraries from /usr/lib:        $got bytes"
  got=$(list /usr/share \( -name '*.gz' -o -name '*.xz' -o -name '*.bz2' -o -name '*.png' \) \
        | append_files "$corpus" $((8 * mib)))
  echo "  compressed files from /usr/share:      $got bytes"
  # Whatever a small machine lacked: more libraries, then the corpus repeated.
  have=$(stat -c %s "$corpus")
  if ((have < corpus_size)); then
    list /usr/lib /usr/lib64 -name '*.so*' | sort -zr | append_files "$corpus" $((corpus_size - have)) >/dev/null
  fi
  while (($(stat -c %s "$corpus") < corpus_size)); do
    head -c $((corpus_size - $(stat -c %s "$corpus"))) "$corpus" >"$corpus.more"
    cat "$corpus.more" >>"$corpus"
    rm -f "$corpus.more"
  done
fi

# Wall-clock figures depend on what else runs; say so beside them.
echo
echo "machine: $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2), load average $(cut -d' ' -f1-3 /proc/loadavg)"
if section codecs "codecs and compressor component, 64 MiB mixed corpus"; then
  "$bench" "$corpus" --reps "$reps" --temp "$work"
fi

# ---------------------------------------------------------------------------------------------
# 2. Peak memory of compress and decompress on 1 GiB

if ! section memory "peak memory, kestravuna-cli compress and decompress of a 1 GiB file (target: under 16 MiB)"; then
  :
elif has_commands compress decompress; then
  big=$work/big.bin
  if [[ ! -f "$big" || $(stat -c %s "$big") -ne $((1024 * mib)) ]]; then
    for _ in $(seq 16); do cat "$corpus"; done >"$big"
  fi
  printf "%-44s %10s %12s  %s\n" "command" "time" "peak RSS" "target"
  # Prints one row for "$@" measured by GNU time.
  memory_row() {
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/last.log" 2>"$work/time.log" || {
      echo "failed: $*" >&2
      cat "$work/time.log" >&2
      return 1
    }
    awk -v l="$label" -F': ' '
      /Maximum resident set size/ { rss = $2 }
      /Elapsed \(wall clock\)/ { n = split($2, p, ":"); t = 0; for (i = 1; i <= n; i++) t = t * 60 + p[i] }
      END { printf "%-44s %8.1f s %8.1f MiB  < 16 MiB  %s\n", l, t, rss / 1024, rss < 16384 ? "met" : "MISSED" }
    ' "$work/time.log"
  }
  for mode in fast good; do
    input=$big
    size_label="1 GiB"
    if [[ $mode == good && $quick == 1 ]]; then
      input=$corpus
      size_label="64 MiB"
    fi
    memory_row "compress --mode $mode ($size_label)" "$cli" compress --mode "$mode" "$input" "$work/big.cry"
    memory_row "decompress ($mode container, $size_label)" "$cli" decompress "$work/big.cry" "$work/big.out"
    cmp -s "$input" "$work/big.out" || { echo "round trip of $input in mode $mode differs" >&2; exit 1; }
    rm -f "$work/big.cry" "$work/big.out"
  done
  rm -f "$big"
else
  echo "not yet available (kestravuna-cli compress / decompress)"
fi

# ---------------------------------------------------------------------------------------------
# The folder of about 200 files and 64 MiB for sections 3 to 5, as a user's folder holds them,
# flattened into one level with numbered names: source text, documents, photos and archives
# that are already compressed, and programs' shared libraries, which make up most of the bytes.

folder=$work/folder
# Photos as a camera leaves them, JPEG: few machines have pictures of their own, so they are
# made here (ImageMagick's plasma fractal, fixed seeds) and kept between runs.
pictures=$work/pictures
make_pictures() {
  mkdir -p "$pictures"
  local i
  for i in $(seq -w 1 12); do
    [[ -f "$pictures/IMG_00$i.jpg" ]] ||
      convert -seed "$i" -size 2048x1536 plasma:fractal -quality 90 "$pictures/IMG_00$i.jpg"
  done
}
make_folder() {
  rm -rf "$folder"
  mkdir -p "$folder"
  make_pictures
  local count=0 total=0 file name size
  add_from() {  # label, limit of files from this list, then stop at 200 files or 64 MiB
    local label=$1 limit=$2 taken=0 bytes=0
    while IFS= read -r -d '' file; do
      ((taken < limit && count < 200 && total < 64 * mib)) || break
      size=$(stat -L -c %s "$file")
      name=$(basename "$file")
      name=${name//[^A-Za-z0-9._-]/_}
      cp -L "$file" "$folder/$(printf '%03d' "$count")-$name"
      count=$((count + 1)) total=$((total + size)) taken=$((taken + 1)) bytes=$((bytes + size))
    done
    printf "  %-40s %4d files %11d bytes\n" "$label" "$taken" "$bytes"
  }
  every() { awk -v n="$1" 'BEGIN { RS = ORS = "\0" } NR % n == 1'; }  # every n-th name
  add_from "source text (.h from /usr/include)" 100 < <(list /usr/include -name '*.h' -size +4k | every 9)
  add_from "documents (/usr/share/doc)" 30 < <(list /usr/share/doc -size +2k ! -name '*.gz' | every 5)
  add_from "photos (.jpg)" 12 < <(list "$pictures" -name '*.jpg')
  add_from "archives (.gz from /usr/share)" 15 < <(list /usr/share -name '*.gz' -size +16k | every 7)
  add_from "shared libraries (.so from /usr/lib)" 200 < <(list /usr/lib -name '*.so*' -size +256k -size -12M)
  echo "  the folder: $count files, $total bytes"
}

# True when protect offers --encrypt. The help is read whole first: grep -q stops reading at
# the first match, and the writer's broken pipe would fail the pipeline under pipefail.
has_encrypt() {
  has_commands protect restore || return 1
  local help
  help=$("$cli" protect --help 2>/dev/null) || return 1
  grep -q -- '--encrypt' <<<"$help"
}

if (wanted pack && has_commands pack unpack) || (wanted protect && has_commands protect restore) ||
  (wanted encrypt && has_encrypt) || (wanted large && has_encrypt); then
  echo
  echo "== building the folder of about 200 files and 64 MiB"
  make_folder
fi

# ---------------------------------------------------------------------------------------------
# 3. pack and unpack against tar

if ! section pack "pack and unpack of the folder, against tar cf and tar xf"; then
  :
elif has_commands pack unpack; then
  best_pack=0 best_unpack=0 best_tar_c=0 best_tar_x=0
  for ((i = 0; i < cli_reps; i++)); do
    rm -rf "$work/archive" "$work/unpacked" "$work/folder.tar" "$work/untarred"
    mkdir -p "$work/unpacked" "$work/untarred"
    t=$(time_us "$cli" pack "$folder" "$work/archive")
    best_pack=$((best_pack == 0 ? t : $(min "$best_pack" "$t")))
    t=$(time_us "$cli" unpack "$work/archive" "$work/unpacked")
    best_unpack=$((best_unpack == 0 ? t : $(min "$best_unpack" "$t")))
    diff -r "$folder" "$work/unpacked" >/dev/null || { echo "unpack differs from the folder" >&2; exit 1; }
    t=$(time_us tar cf "$work/folder.tar" -C "$folder" .)
    best_tar_c=$((best_tar_c == 0 ? t : $(min "$best_tar_c" "$t")))
    t=$(time_us tar xf "$work/folder.tar" -C "$work/untarred")
    best_tar_x=$((best_tar_x == 0 ? t : $(min "$best_tar_x" "$t")))
  done
  rm -rf "$work/archive" "$work/unpacked" "$work/folder.tar" "$work/untarred"
  compare_header
  compare_row "pack FOLDER ARCHIVE" "$best_pack" "tar cf" "$best_tar_c" 3
  compare_row "unpack ARCHIVE FOLDER" "$best_unpack" "tar xf" "$best_tar_x" 1.5
else
  echo "not yet available (kestravuna-cli pack / unpack)"
fi

# ---------------------------------------------------------------------------------------------
# 4. protect and restore, the whole job as a user feels it, against other packers

if ! section protect "protect and restore of the folder (pack, compress, delete the files; and back)"; then
  :
elif has_commands protect restore; then
  printf 'bench-passwort\n' >"$work/password"
  # Each peer packs the folder into $2 and deletes the files, then brings them back from $2
  # and deletes it, as protect and restore do.
  gzip_protect() { tar cf - -C "$1" . | gzip -6 >"$2" && find "$1" -type f -delete; }
  gzip_restore() { gzip -dc "$2" | tar xf - -C "$1" && rm -f "$2"; }
  zstd_protect() { tar cf - -C "$1" . | zstd -q -3 >"$2" && find "$1" -type f -delete; }
  zstd_restore() { zstd -q -dc "$2" | tar xf - -C "$1" && rm -f "$2"; }
  zip_protect() { (cd "$1" && zip -q -6 -r "$2" .) && find "$1" -type f -delete; }
  zip_restore() { unzip -q "$2" -d "$1" && rm -f "$2"; }
  sevenzip_protect() { 7z a -bd -mx=1 -mmt=2 "$2" "$1"/. >/dev/null && find "$1" -type f -delete; }
  sevenzip_restore() { 7z x -bd -y -o"$1" "$2" >/dev/null && rm -f "$2"; }
  peers=(gzip zstd zip sevenzip)
  declare -A peer_label=([gzip]="tar | gzip -6" [zstd]="tar | zstd -3" [zip]="zip -6"
                         [sevenzip]="7z a -mx=1 (2 threads)")
  declare -A peer_restore_label=([gzip]="gzip -dc | tar x" [zstd]="zstd -dc | tar x"
                                 [zip]="unzip" [sevenzip]="7z x")
  declare -A peer_tool=([gzip]=gzip [zstd]=zstd [zip]=zip [sevenzip]=7z)
  declare -A best=()
  keep_best() { local old=${best[$1]:-0}; if ((old == 0 || $2 < old)); then best[$1]=$2; fi; }
  for ((i = 0; i < cli_reps; i++)); do
    rm -rf "$work/protected"
    cp -a "$folder" "$work/protected"
    sync
    keep_best protect "$(time_us "$cli" protect --password-file "$work/password" "$work/protected")"
    keep_best restore "$(time_us "$cli" restore --password-file "$work/password" "$work/protected")"
    diff -r "$folder" "$work/protected" >/dev/null || { echo "restore differs from the folder" >&2; exit 1; }
    for peer in "${peers[@]}"; do
      command -v "${peer_tool[$peer]}" >/dev/null || continue
      rm -rf "$work/peer" "$work/peer.pack"
      cp -a "$folder" "$work/peer"
      sync
      keep_best "$peer-protect" "$(time_us "${peer}_protect" "$work/peer" "$work/peer.pack")"
      keep_best "$peer-restore" "$(time_us "${peer}_restore" "$work/peer" "$work/peer.pack")"
    done
  done
  rm -rf "$work/protected" "$work/peer" "$work/peer.pack" "$work/password"
  compare_header
  # The targets are set against tar | gzip; the other rows show where the program stands.
  compare_row "protect DIR" "${best[protect]}" "${peer_label[gzip]}" "${best[gzip-protect]}" 1.5
  compare_row "restore DIR" "${best[restore]}" "${peer_restore_label[gzip]}" "${best[gzip-restore]}" 2.0
  for peer in zstd zip sevenzip; do
    [[ -n "${best[$peer-protect]:-}" ]] || continue
    compare_row "protect DIR" "${best[protect]}" "${peer_label[$peer]}" "${best[$peer-protect]}" 0
    compare_row "restore DIR" "${best[restore]}" "${peer_restore_label[$peer]}" "${best[$peer-restore]}" 0
  done
else
  echo "not yet available (kestravuna-cli protect / restore)"
fi

# ---------------------------------------------------------------------------------------------
# 5. What encryption adds to protect and restore: the same folder with and without --encrypt,
# each pair in the same repetition. The key derivation costs a fixed time per run (Argon2id,
# about 0.4 s), the cipher a little per byte, so the share shrinks as the folder grows: the
# small folder shows the fixed part, and the two sizes together give the size from which the
# 5 % target holds.

if ! section encrypt "protect and restore with and without --encrypt (target: at most +5 %)"; then
  :
elif has_encrypt; then
  printf 'bench-passwort\n' >"$work/password"
  small=$work/small-folder
  rm -rf "$small"
  mkdir -p "$small"
  # Every fourth file of the folder, of each kind, as long as they fit into 8 MiB.
  small_bytes=0 n=0
  for file in "$folder"/*; do
    n=$((n + 1))
    size=$(stat -c %s "$file")
    ((n % 4 == 1 && small_bytes + size <= 8 * mib)) || continue
    cp -a "$file" "$small/"
    small_bytes=$((small_bytes + size))
  done
  folder_bytes=$(du -sb --apparent-size "$folder" | cut -f1)
  declare -A sealed_best=()
  keep_sealed() { local old=${sealed_best[$1]:-0}; if ((old == 0 || $2 < old)); then sealed_best[$1]=$2; fi; }
  for ((i = 0; i < cli_reps; i++)); do
    for size in small bench; do
      source_folder=$folder
      [[ $size == small ]] && source_folder=$small
      for kind in plain encrypted; do
        options=()
        [[ $kind == encrypted ]] && options=(--encrypt)
        rm -rf "$work/protected"
        cp -a "$source_folder" "$work/protected"
        sync
        keep_sealed "$size-$kind-protect" \
          "$(time_us "$cli" protect "${options[@]}" --password-file "$work/password" "$work/protected")"
        keep_sealed "$size-$kind-restore" \
          "$(time_us "$cli" restore --password-file "$work/password" "$work/protected")"
        diff -r "$source_folder" "$work/protected" >/dev/null || { echo "restore differs from the folder" >&2; exit 1; }
      done
    done
  done
  rm -rf "$work/protected" "$work/password" "$small"
  printf "%-44s %12s %12s %9s  %s\n" "kestravuna-cli" "legacy" "--encrypt" "added" "target"
  for size in small bench; do
    label="the bench folder ($((folder_bytes / mib)) MiB)"
    [[ $size == small ]] && label="every fourth file of it ($((small_bytes / mib)) MiB)"
    for step in protect restore; do
      awk -v l="$step, $label" -v p="${sealed_best[$size-plain-$step]}" \
          -v e="${sealed_best[$size-encrypted-$step]}" 'BEGIN {
        added = (e - p) * 100 / p
        printf "%-44s %10.3f s %10.3f s %+8.1f %%  <= 5 %%  %s\n", l, p / 1e6, e / 1e6, added, added <= 5 ? "met" : "MISSED"
      }'
    done
  done
  # Added time = fixed + per byte; plain time = base + per byte. The 5 % hold from the size
  # where the added time is a twentieth of the plain time. Two sizes only, so a busy machine
  # moves the estimate far: the rows above are the measurements.
  for step in protect restore; do
    awk -v step="$step" -v s1="$small_bytes" -v s2="$folder_bytes" -v mib="$mib" \
        -v p1="${sealed_best[small-plain-$step]}" -v e1="${sealed_best[small-encrypted-$step]}" \
        -v p2="${sealed_best[bench-plain-$step]}" -v e2="${sealed_best[bench-encrypted-$step]}" 'BEGIN {
      plain_rate = (p2 - p1) / (s2 - s1); plain_base = p1 - plain_rate * s1
      added_rate = ((e2 - p2) - (e1 - p1)) / (s2 - s1); added_fixed = (e1 - p1) - added_rate * s1
      printf "%s, estimated from both folders: encryption adds %.2f s per run and %.1f %% of the plain time per byte;", step,
        added_fixed / 1e6, added_rate * 100 / plain_rate
      if (0.05 * plain_rate <= added_rate) { print " the 5 % are not met at any size"; exit }
      from = (added_fixed - 0.05 * plain_base) / (0.05 * plain_rate - added_rate)
      printf " the 5 %% hold from about %d MiB of files of this mix\n", (from > 0 ? from / mib + 1 : 0)
    }'
  done
else
  echo "not yet available (kestravuna-cli protect --encrypt)"
fi

# ---------------------------------------------------------------------------------------------
# 6. scan of 100,000 files against find (reads no sizes) and du (reads every size, as the scan)

if ! section scan "scan of a tree of 100,000 files, against find -type f | wc -l and du -sb"; then
  :
elif has_commands scan; then
  tree=$work/tree
  if [[ ! -d "$tree" || $(find "$tree" -type f | wc -l) -ne 100000 ]]; then
    rm -rf "$tree"
    for d in $(seq -w 1 100); do
      mkdir -p "$tree/d$d"
      (cd "$tree/d$d" && seq -f "f%04g.txt" 1 1000 | xargs touch)
    done
  fi
  find_count() { find "$1" -type f | wc -l; }
  du_total() { du -sb "$1"; }
  time_us "$cli" scan "$tree" >/dev/null  # warm the caches for all three
  best_scan=0 best_find=0 best_du=0
  for ((i = 0; i < cli_reps; i++)); do
    t=$(time_us "$cli" scan "$tree")
    best_scan=$((best_scan == 0 ? t : $(min "$best_scan" "$t")))
    t=$(time_us find_count "$tree")
    best_find=$((best_find == 0 ? t : $(min "$best_find" "$t")))
    t=$(time_us du_total "$tree")
    best_du=$((best_du == 0 ? t : $(min "$best_du" "$t")))
  done
  compare_header
  compare_row "scan DIR (100,000 files)" "$best_scan" "find DIR -type f | wc -l" "$best_find" 3
  compare_row "scan DIR (100,000 files)" "$best_scan" "du -sb DIR" "$best_du" 1.5
else
  echo "not yet available (kestravuna-cli scan)"
fi

# ---------------------------------------------------------------------------------------------
# 7. The encrypted container against the tools a user would pick instead, on the bench folder
# and on a generated folder of about 1 GiB. Every run is the whole job as a user feels it: the
# files packed and deleted, and back. Peak memory is the largest process's (GNU time); the
# encrypted runs include the key derivation's memory, which a reader sees in the container's
# header and the tools below do not spend. age reads a passphrase only from a terminal, so it
# runs with a key pair here (its passphrase mode would add about a second of scrypt).

# The generated folder: files of 4 to 512 KiB (sizes from a fixed sequence; about 4,000 in
# 1 GiB), of four kinds in turn: slices of the corpus (program text, documents and libraries),
# incompressible bytes (as photos and archives), numbered log lines (very compressible) and
# source headers.
make_large_folder() {
  local target=$1 bytes=$2
  rm -rf "$target"
  mkdir -p "$target"
  local noise=$work/noise.bin headers=$work/headers.txt
  # head ends the generators early: their broken pipe is expected, the sizes are checked.
  if [[ ! -f "$noise" || $(stat -c %s "$noise") -ne $((64 * mib)) ]]; then
    { openssl enc -aes-128-ctr -nosalt -pass pass:kestravuna -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
      head -c $((64 * mib)) >"$noise" || true
  fi
  if [[ ! -f "$headers" || $(stat -c %s "$headers") -ne $((16 * mib)) ]]; then
    : >"$headers"
    list /usr/include -name '*.h' | append_files "$headers" $((16 * mib)) >/dev/null
  fi
  [[ $(stat -c %s "$noise") -eq $((64 * mib)) && $(stat -c %s "$headers") -ge $((4 * mib)) ]] ||
    { echo "could not make the generated folder's sources in $work" >&2; exit 1; }
  local corpus_bytes headers_bytes total=0 n=0 size offset
  corpus_bytes=$(stat -c %s "$corpus") headers_bytes=$(stat -c %s "$headers")
  while ((total < bytes)); do
    size=$((4096 + (n * 2654435761 % 520192)))
    ((total + size <= bytes)) || size=$((bytes - total))
    case $((n % 4)) in
      0) offset=$(((n * 7919 * 4096) % (corpus_bytes - size))); { tail -c +$((offset + 1)) "$corpus" || true; } | head -c "$size" ;;
      1) offset=$(((n * 104729 * 512) % (64 * mib - size))); { tail -c +$((offset + 1)) "$noise" || true; } | head -c "$size" ;;
      2) { seq -f "%08.0f 2026-12-11 12:00:00 kestravuna[4711]: Datei verarbeitet" "$((n * 1000))" 99999999 || true; } | head -c "$size" ;;
      3) offset=$(((n * 31337) % (headers_bytes - size))); { tail -c +$((offset + 1)) "$headers" || true; } | head -c "$size" ;;
    esac >"$target/$(printf 'datei-%05d.bin' "$n")"
    total=$((total + size)) n=$((n + 1))
  done
  echo "  generated: $n files, $total bytes"
}

if ! section large "the encrypted container against the tools a user would pick instead"; then
  :
elif has_encrypt && [[ -f "$corpus" ]]; then
  for tool in 7z age age-keygen zstd gzip openssl; do
    command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh bench" >&2; exit 1; }
  done
  large_mib=${KESTRAVUNA_BENCH_LARGE_MIB:-1024}
  large_reps=${KESTRAVUNA_BENCH_LARGE_REPS:-1}
  large=$work/large-folder first=$work/large-first-255
  echo "building the generated folder of $large_mib MiB"
  make_large_folder "$large" $((large_mib * mib))
  rm -rf "$first"
  mkdir -p "$first"
  mapfile -t first_files < <(find "$large" -maxdepth 1 -type f | sort)
  cp -t "$first" "${first_files[@]:0:255}"
  printf 'bench-passwort\n' >"$work/password"
  age-keygen -o "$work/age-key.txt" 2>/dev/null
  export AGE_RECIPIENT=$(age-keygen -y "$work/age-key.txt") AGE_KEY=$work/age-key.txt
  export CLI=$cli PASSWORD_FILE=$work/password SEVEN_ZIP_PASSWORD=bench-passwort
  # Each way there packs the folder $F into $O and deletes the files; each way back brings
  # them back from $O and deletes it.
  declare -A there=(
    [legacy]='"$CLI" protect --password-file "$PASSWORD_FILE" "$F"'
    [encrypted]='"$CLI" protect --encrypt --password-file "$PASSWORD_FILE" "$F"'
    [zstd]='tar cf - -C "$F" . | zstd -q -3 -T2 >"$O" && find "$F" -type f -delete'
    [gzip]='tar cf - -C "$F" . | gzip -6 >"$O" && find "$F" -type f -delete'
    [age]='tar cf - -C "$F" . | zstd -q -3 -T2 | age -r "$AGE_RECIPIENT" >"$O" && find "$F" -type f -delete'
    [7z]='7z a -bd -mx=1 -mhe=on -p"$SEVEN_ZIP_PASSWORD" "$O" "$F"/. >/dev/null && find "$F" -type f -delete'
  )
  declare -A back=(
    [legacy]='"$CLI" restore --password-file "$PASSWORD_FILE" "$F"'
    [encrypted]='"$CLI" restore --password-file "$PASSWORD_FILE" "$F"'
    [zstd]='zstd -q -dc "$O" | tar xf - -C "$F" && rm -f "$O"'
    [gzip]='gzip -dc "$O" | tar xf - -C "$F" && rm -f "$O"'
    [age]='age -d -i "$AGE_KEY" "$O" | zstd -q -dc | tar xf - -C "$F" && rm -f "$O"'
    [7z]='7z x -bd -y -p"$SEVEN_ZIP_PASSWORD" -o"$F" "$O" >/dev/null && rm -f "$O"'
  )
  declare -A label=(
    [legacy]="kestravuna-cli protect / restore"
    [encrypted]="kestravuna-cli protect --encrypt / restore"
    [zstd]="tar | zstd -3 -T2 / zstd -dc | tar x"
    [gzip]="tar | gzip -6 / gzip -dc | tar x"
    [age]="tar | zstd -3 -T2 | age / age -d | ..."
    [7z]="7z a -mx=1 -mhe=on -p / 7z x"
  )
  ways=(legacy encrypted zstd gzip age 7z)
  declare -A seconds=() peak=() size=()
  # Runs the command text $2 on the folder $3 (output $4) under GNU time; keeps the best time
  # under key $1 and the largest peak memory.
  measure() {
    local key=$1 command=$2
    F=$3 O=$4 /usr/bin/time -f '%e %M' -o "$work/time.log" bash -c "$command" >"$work/last.log" 2>&1 || {
      echo "failed: $command" >&2; cat "$work/last.log" >&2; exit 1; }
    read -r wall rss <"$work/time.log"
    if [[ -z "${seconds[$key]:-}" ]] || awk -v a="$wall" -v b="${seconds[$key]}" 'BEGIN { exit !(a < b) }'; then
      seconds[$key]=$wall
    fi
    ((${peak[$key]:-0} > rss)) || peak[$key]=$rss
  }
  for place in bench large; do
    for way in "${ways[@]}"; do
      source_folder=$folder
      if [[ $place == large ]]; then
        source_folder=$large
        [[ $way == legacy ]] && source_folder=$first
      fi
      for ((i = 0; i < large_reps; i++)); do
        rm -rf "$work/run" "$work/run.pack"
        cp -a "$source_folder" "$work/run"
        sync
        measure "$place-$way-there" "${there[$way]}" "$work/run" "$work/run.pack"
        if [[ -f "$work/run.pack" ]]; then size[$place-$way]=$(stat -c %s "$work/run.pack"); else
          size[$place-$way]=$(du -cb "$work/run"/CHIFF.* | tail -1 | cut -f1); fi
        sync
        measure "$place-$way-back" "${back[$way]}" "$work/run" "$work/run.pack"
        diff -r "$source_folder" "$work/run" >/dev/null || { echo "$way: the folder came back different" >&2; exit 1; }
      done
    done
  done
  rm -rf "$work/run" "$work/run.pack" "$work/password" "$work/age-key.txt"
  bench_bytes=$(du -sb --apparent-size "$folder" | cut -f1)
  large_bytes=$(du -sb --apparent-size "$large" | cut -f1)
  first_bytes=$(du -sb --apparent-size "$first" | cut -f1)
  for place in bench large; do
    if [[ $place == bench ]]; then
      echo "-- the bench folder: $(find "$folder" -type f | wc -l) files, $((bench_bytes / mib)) MiB"
    else
      echo "-- the generated folder: $(find "$large" -type f | wc -l) files, $((large_bytes / mib)) MiB (legacy: its first 255 files, $((first_bytes / mib)) MiB)"
    fi
    printf "%-44s %9s %9s %10s %10s %10s\n" "there / back" "there" "back" "peak there" "peak back" "size"
    for way in "${ways[@]}"; do
      printf "%-44s %7.2f s %7.2f s %6.1f MiB %6.1f MiB %6.1f MiB\n" "${label[$way]}" \
        "${seconds[$place-$way-there]}" "${seconds[$place-$way-back]}" \
        "$(awk -v k="${peak[$place-$way-there]}" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="${peak[$place-$way-back]}" 'BEGIN { print k / 1024 }')" \
        "$(awk -v b="${size[$place-$way]}" 'BEGIN { print b / 1048576 }')"
    done
  done
  echo "-- targets on the generated folder"
  awk -v ep="${seconds[large-encrypted-there]}" -v er="${seconds[large-encrypted-back]}" \
      -v gp="${seconds[large-gzip-there]}" -v gr="${seconds[large-gzip-back]}" \
      -v zp="${seconds[large-zstd-there]}" 'BEGIN {
    row("encrypted protect / tar | gzip -6", ep, gp, 0.25)
    row("encrypted protect / tar | zstd -3 -T2", ep, zp, 1.5)
    row("encrypted restore / gzip -dc | tar x", er, gr, 0.6)
  }
  function row(l, a, b, t,  r) { r = a / (b > 0 ? b : 0.001); printf "%-44s %7.2fx  <= %.2fx  %s\n", l, r, t, r <= t ? "met" : "MISSED" }'
  echo "peak memory of the encrypted runs (target below 64 MiB outside the key derivation, whose" \
    "memory the figures above include): $(awk -v a="${peak[large-encrypted-there]}" -v b="${peak[large-encrypted-back]}" 'BEGIN { printf "%.1f and %.1f MiB", a / 1024, b / 1024 }')"
else
  echo "not yet available (kestravuna-cli protect --encrypt, and the corpus of section 1)"
fi
