// What a stopped restore leaves: its staging folder (".CHIFF.NEU-" and six characters,
// platform::StagingFolder) with the files it was writing under their numbers, and, from older
// versions on a file system without unnamed files, single staging files of that name. Each file
// holds the beginning, or all, of a file the restore was writing, decrypted where the container
// was encrypted.
#pragma once

#include <filesystem>
#include <span>

namespace kestravuna {

// Removes every staging file in `folder`, and in its staging folders, whose bytes are the
// beginning (or all) of one of the `restored` files, so that no byte goes that the folder does
// not hold again, and then every staging folder left empty; any other file is someone else's and
// stays, as do those that cannot be read. Never raises.
void RemoveStagingLeftovers(const std::filesystem::path& folder,
                            std::span<const std::filesystem::path> restored) noexcept;

}  // namespace kestravuna
