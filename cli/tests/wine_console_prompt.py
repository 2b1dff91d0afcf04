#!/usr/bin/env python3
"""The password prompt of kestravuna-cli.exe in a Windows console under Wine, typed as a user types.

Usage: wine_console_prompt.py WINE KESTRAVUNA-CLI.EXE WORK-FOLDER
WINEPREFIX and a running wineserver are the caller's. A folder in WORK-FOLDER is protected with a
password holding an umlaut typed at the console (twice; a mismatch first, which must change
nothing), then restored with the same password from a UTF-8 file: the console reads what is typed
as UTF-16, so the umlaut is the same password as anywhere else. Exit status 0 when all holds.
"""
import os
import pathlib
import pty
import select
import subprocess
import sys
import time

PASSWORD = "Kennwört"


def run_on_console(command, answers, seconds=60):
    """Runs `command` on a pseudo-terminal; types each answer once its prompt has appeared."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    screen, answered, deadline = b"", 0, time.time() + seconds
    while time.time() < deadline:
        if not select.select([terminal], [], [], 1)[0]:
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
    for failure in failures:
        print("FAIL:", failure)
    print("console prompt under Wine:", "FAIL" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
