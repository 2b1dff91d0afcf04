// What the program does to its own process before anything else.
#pragma once

namespace kestravuna::platform {

// No core files and no crash dumps: a crash while a password or a key is in memory must not
// write them to a disk, least of all into the folder being protected (the working directory).
// The soft limit of open files is raised as far as the system allows, since a restore keeps
// each file it writes open until every file of the container is in place.
void PrepareProcess();

}  // namespace kestravuna::platform
