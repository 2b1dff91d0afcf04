// The staging files a stopped restore leaves on a file system without unnamed files (".CHIFF.NEU-"
// and six characters, platform::StagedFile): each holds the beginning, or all, of a file the
// restore was writing, decrypted where the container was encrypted.
#pragma once

#include <filesystem>
#include <span>

namespace kestravuna {

// Removes every staging file in `folder` whose bytes are the beginning (or all) of one of the
// `restored` files, so that no byte goes that the folder does not hold again; any other file
// under such a name is someone else's and stays, as do those that cannot be read. Never raises.
void RemoveStagingLeftovers(const std::filesystem::path& folder,
                            std::span<const std::filesystem::path> restored) noexcept;

}  // namespace kestravuna
