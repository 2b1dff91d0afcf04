#!/usr/bin/env python3
"""The password prompt of kestravuna-cli.exe in a Windows console under Wine, typed as a user types.

Usage: wine_console_prompt.py WINE KESTRAVUNA-CLI.EXE WORK-FOLDER [HOOKED-KESTRAVUNA-CLI.EXE]
WINEPREFIX and a running wineserver are the caller's. A folder in WORK-FOLDER is protected with a
password holding an umlaut typed at the console (twice; a mismatch first, which must change
nothing), then restored with the same password from a UTF-8 file: the console reads what is typed
as UTF-16, so the umlaut is the same password as anywhere else. With a test build that carries the
failure hook, Ctrl-C is typed while its protect is held at a file change: the run stops with the
folder as it was. Exit status 0 when all holds.
"""
import os
import pathlib
import pty
import select
import subprocess
import sys
import time

PASSWORD = "Kennwört"


def run_on_console(command, answers, seconds=60, ctrl_c_when_held=None):
    """Runs `command` on a pseudo-terminal; types each answer once its prompt has appeared.

    ctrl_c_when_held: the failure hook's hold file; once every answer is typed and the run holds
    there, Ctrl-C is typed and the hold released.
    """
    pid, terminal = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    screen, answered, deadline = b"", 0, time.time() + seconds
    while time.time() < deadline:
        if answered == len(answers) and ctrl_c_when_held and ctrl_c_when_held.exists():
            os.write(terminal, b"\x03")
            time.sleep(0.5)  # the console's handler runs on a thread of its own
            ctrl_c_when_held.unlink()
            ctrl_c_when_held = None
        if not select.select([terminal], [], [], 0.2)[0]:
            continue
        try:
            data = os.read(terminal, 4096)
        except OSError:  # the program has ended and closed the terminal
            break
        if not data:
            break
        screen += data
        if answered < len(answers) and answers[answered][0].encode() in screen:
            screen = screen.replace(answers[answered][0].encode(), b"<answered>", 1)
            time.sleep(0.3)  # the console switches the echo off after writing its prompt
            os.write(terminal, answers[answered][1].encode() + b"\r")
            answered += 1
    else:
        os.kill(pid, 9)
    status = os.waitpid(pid, 0)[1]
    return os.waitstatus_to_exitcode(status), screen.decode("utf-8", "replace")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def main():
    wine, exe, work = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    folder = work / "konsole"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "brief.txt").write_text("Grüße\n", encoding="utf-8")
    (work / "passwort").write_text(PASSWORD + "\n", encoding="utf-8")
    protect = [wine, exe, "protect", "--encrypt", windows_path(folder)]
    failures = []

    code, screen = run_on_console(protect, [("Passwort:", PASSWORD), ("wiederholen:", "Kennwort")])
    if code != 1 or "stimmen nicht überein" not in screen or (folder / "CHIFF.CRY").exists():
        failures.append(f"a mismatch was not refused with nothing changed ({code}): {screen!r}")
    code, screen = run_on_console(protect, [("Passwort:", PASSWORD), ("wiederholen:", PASSWORD)])
    if code != 0 or PASSWORD in screen:
        failures.append(f"protect at the console failed or echoed ({code}): {screen!r}")
    restore = subprocess.run([wine, exe, "restore", "--password-file",
                              windows_path(work / "passwort"), windows_path(folder)],
                             capture_output=True, stdin=subprocess.DEVNULL)
    if restore.returncode != 0 or not (folder / "brief.txt").exists():
        failures.append(f"the typed umlaut is another password: {restore.stderr!r}")
    if len(sys.argv) > 4:
        stopped = work / "gestoppt"
        stopped.mkdir()
        (stopped / "brief.txt").write_text("Grüße\n", encoding="utf-8")
        before = sorted(p.name for p in stopped.iterdir())
        held = work / "angehalten"
        os.environ["KESTRAVUNA_HOLD_AT_FILE_OP"] = "3"
        os.environ["KESTRAVUNA_HOLD_FILE"] = windows_path(held)
        code, screen = run_on_console(
            [wine, sys.argv[4], "protect", "--encrypt", windows_path(stopped)],
            [("Passwort:", PASSWORD), ("wiederholen:", PASSWORD)], ctrl_c_when_held=held)
        after = sorted(p.name for p in stopped.iterdir())
        if code != 130 or "Abgebrochen. Es wurde nichts verändert." not in screen or after != before:
            failures.append(f"Ctrl-C did not stop the run with the folder as it was ({code}, "
                            f"{after}): {screen!r}")
    for failure in failures:
        print("FAIL:", failure)
    print("console prompt under Wine:", "FAIL" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
