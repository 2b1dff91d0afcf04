#!/usr/bin/env bash
# Both Windows programs carry the icon and the same German version information, read back from
# the built files: the project's version, each program's own file name, and texts decoded from
# UTF-8 (an "ß" that arrives as two Windows-1252 characters fails).
# Usage: version_resources_test.sh WINDRES VERSION PROGRAM.exe...
set -euo pipefail
windres=$1 version=$2
shift 2
fail() { echo "FAILED: $*" >&2; exit 1; }
for program in "$@"; do
  name=$(basename "$program")
  dump=$("$windres" -J coff -i "$program" -O rc)
  grep -q 'Type: group icon' <<<"$dump" || fail "$name has no icon"
  for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
               "\"OriginalFilename\", \"$name\"" "\"CompanyName\", \"Die Kestravuna-Entwickler\""; do
    grep -qF "VALUE $value" <<<"$dump" || fail "$name lacks $value"
  done
  # windres writes a character outside ASCII as its code: ß is \337, the dash U+2013 is \x2013.
  grep -qF 'VALUE "FileDescription", L"Kestravuna \x2013 Ordner packen und verschlie\337en' <<<"$dump" ||
    fail "$name's description is not the German text: $(grep FileDescription <<<"$dump")"
  major_minor_patch=${version//./, }
  grep -qF "FILEVERSION $major_minor_patch, 0" <<<"$dump" || fail "$name's file version is not $version"
  echo "$name: icon and version $version, German texts intact"
done
