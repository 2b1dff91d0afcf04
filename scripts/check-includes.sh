#!/usr/bin/env bash
# Checks that the #include lines keep the layers: every project header is included by its
# module folder ("platform/file.h"), a module includes only the modules below it, a module's
# detail/ folder is included by that module alone, the two front ends (app/qt with the Qt
# program's main and window tests, app/win32) never include each other, and the window
# toolkits and the Windows API headers appear only where the table below allows them. Prints
# each offending line. Reads the module folders themselves, so it works in a source tarball as
# in a git checkout, and fails when it finds nothing to check.
# Usage: scripts/check-includes.sh [PROJECT_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# One line per module, its columns parted by |: its path (a folder or a single file; the longest path that holds a file
# names its module), the modules it may include besides itself, and the system headers it may
# use beyond the C++ library and POSIX (qt: Qt's; win32: the Windows API's). Tests and fuzz
# targets below a module may also include test_support. A new module is one more line.
layers='
platform       | -                                      | win32
compress       | platform                               | -
archive        | platform                               | -
seal           | platform                               | -
protect        | seal archive compress platform         | -
cli            | protect seal archive compress platform | win32
app            | protect compress platform              | -
app/main.cpp   | app/qt app protect compress platform   | qt
app/tests      | app/qt app protect compress platform   | qt
app/qt         | app protect compress platform          | qt
app/win32      | app protect compress platform          | win32
bench          | compress platform                      | -
test_support   | -                                      | win32
'
declare -A may_include=() may_use=()
while IFS='|' read -r module includes toolkits; do
  read -r module <<<"$module"
  [[ -n "$module" ]] || continue
  includes=$(echo $includes) toolkits=$(echo $toolkits)
  may_include[$module]=" $module ${includes//-/} "
  may_use[$module]=" ${toolkits//-/} "
done <<<"$layers"

# The module of a file: the longest table path that is the file or a folder above it.
module_of() {
  local path=$1
  while [[ "$path" == */* || -n "${may_include[$path]:-}" ]]; do
    [[ -n "${may_include[$path]:-}" ]] && { echo "$path"; return; }
    [[ "$path" == */* ]] || break
    path=${path%/*}
  done
}
# The module an included project header belongs to, by the same rule.
target_of() { module_of "$1"; }

roots=()
for module in "${!may_include[@]}"; do
  [[ "$module" != */* && -d "$module" ]] && roots+=("$module")
done
files=()
if ((${#roots[@]})); then
  mapfile -t files < <(find "${roots[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
if ((${#files[@]} == 0)); then
  echo "include layers: no .cpp or .h files below $(pwd) to check" >&2
  exit 1
fi

qt_header='^(Q[A-Za-z0-9]*|Qt[A-Za-z]*/.*)$'
win32_header='^(windows|winbase|winuser|wingdi|winioctl|winerror|winnt|shlobj|shellapi|shlwapi|commctrl|commdlg|objbase|ole2|knownfolders|uxtheme|dwmapi|versionhelpers|aclapi|sddl|winternl|ntstatus|processthreadsapi|synchapi|fileapi|handleapi)\.h$'

status=0
for file in "${files[@]}"; do
  module=$(module_of "$file")
  permitted=${may_include[$module]}
  # Tests may use the shared test helpers as well.
  [[ "$file" == */tests/* || "$file" == */fuzz/* ]] && permitted+="test_support "
  while IFS= read -r line; do
    number=${line%%:*}
    if [[ "$line" =~ ^[0-9]+:#include\ \"([^\"]+)\" ]]; then
      included=${BASH_REMATCH[1]}
      # Qt's meta-object code for a .cpp file's own classes is generated beside the build.
      [[ "$included" == *.moc ]] && continue
      if [[ "$included" != */* ]]; then
        echo "$file:$number: include \"$included\" by its module folder"; status=1; continue
      fi
      target=$(target_of "$included")
      if [[ -z "$target" || "$permitted" != *" $target "* ]]; then
        echo "$file:$number: $module must not include $included"; status=1
      elif [[ "$included" == */detail/* && "${included%%/detail/*}" != "$module" &&
              "$file" != "${included%%/detail/*}"/* ]]; then
        echo "$file:$number: $included is private to ${included%%/detail/*}"; status=1
      fi
    elif [[ "$line" =~ ^[0-9]+:#include\ \<([^\>]+)\> ]]; then
      included=${BASH_REMATCH[1]}
      if [[ "$included" =~ $qt_header && "${may_use[$module]}" != *" qt "* ]]; then
        echo "$file:$number: $module must not use the window toolkit ($included)"; status=1
      elif [[ "${included,,}" =~ $win32_header && "${may_use[$module]}" != *" win32 "* ]]; then
        echo "$file:$number: $module must not use the Windows API ($included)"; status=1
      fi
    fi
  done < <(grep -n '^#include [<"]' "$file" || true)
done

((status == 0)) && echo "include layers: the ${#files[@]} source files keep the layers"
exit "$status"
