// What the program does to its own process before anything else.
#pragma once

namespace kestravuna::platform {

// No core files and no crash dumps: a crash while a password or a key is in memory must not
// write them to a disk, least of all into the folder being protected (the working directory).
// The soft limit of open files is raised as far as the system allows, a courtesy: a run holds
// only a few files open at once, however many the folder has. SIGINT, SIGTERM and SIGHUP (on
// Windows the console's Ctrl-C) end the process at once, as they do by default, also where it
// was started with them ignored or blocked (a script's background job ignores SIGINT, nohup
// SIGHUP): until CatchStopSignals nothing has changed, and a wait for a password, on a FIFO
// nobody writes to, say, must end when asked to.
void PrepareProcess();

// From now on SIGINT (Ctrl-C), SIGTERM and SIGHUP, on Windows the console's Ctrl-C and
// Ctrl-Break, do not end the process but ask the running protect or restore to stop: it stops
// at its next safe point and leaves the folder as it found it. A second one ends the process at
// once, as it would have without this; the runs are safe against that too, only slower to clean.
void CatchStopSignals();

// The signal that asked to stop (SIGINT for the Windows console's keys); 0 while none has.
int StopSignal() noexcept;

}  // namespace kestravuna::platform
