#!/usr/bin/env bash
# A chroot or a hidden mount without /proc: protect and restore refuse with one sentence that
# names the cause, and nothing in the folder changes. Needs a mount namespace of its own
# (root or user namespaces); skipped (77) where none can be made.
# Usage: without_proc.sh KESTRAVUNA_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ordner"
printf 'Brief an Erika\n' >"$work/ordner/brief.txt"
printf 'Passwort 123\n' >"$work/password"
unshare --mount --propagation private true 2>/dev/null || { echo "no mount namespace: skipped"; exit 77; }

# Runs kestravuna-cli COMMAND on the folder in a mount namespace without /proc and checks that
# it refuses, naming the cause, and leaves the folder's files as they were.
refused_without_proc() {
  local command=$1 before status=0
  before=$(cd "$work/ordner" && sha256sum -- *)
  unshare --mount --propagation private -- sh -c 'umount -l /proc && exec "$@"' sh \
    "$cli" "$command" --password-file "$work/password" "$work/ordner" 2>"$work/err" || status=$?
  [[ $status -ne 0 ]] || { echo "$command without /proc reported success"; exit 1; }
  grep -q "Das Dateisystem /proc ist nicht eingehängt" "$work/err" ||
    { echo "$command without /proc said:"; cat "$work/err"; exit 1; }
  [[ $(cd "$work/ordner" && sha256sum -- *) == "$before" ]] || { echo "$command changed the folder"; exit 1; }
}

refused_without_proc protect
"$cli" -q protect --password-file "$work/password" "$work/ordner"
refused_without_proc restore
echo "without /proc both commands refuse and change nothing"
