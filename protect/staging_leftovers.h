// What a stopped restore leaves: its staging folder (".CHIFF.NEU-" and six characters,
// platform::StagingFolder) with the files it was writing under their numbers and the scratch
// folder of the names it claimed (".CHIFF.NAMEN-" and six characters, empty files), and, from
// older versions, single staging files and scratch folders of those names in the folder itself.
// Each staged file holds the beginning, or all, of a file the restore was writing, decrypted
// where the container was encrypted.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace kestravuna {

// Removes every staging file in `folder`, and in its staging folders, whose bytes are the
// beginning (or all) of one of the `restored` files, so that no byte goes that the folder does
// not hold again; every empty file of a scratch folder of names; and then every such folder
// left empty. Any other file is someone else's and stays, as do those that cannot be read.
// Never raises.
void RemoveStagingLeftovers(const std::filesystem::path& folder,
                            std::span<const std::filesystem::path> restored) noexcept;

// Removes each unfinished encrypted container that a stopped protect left in `folder` under a
// staging name (on a file system without unnamed files), where `password` opens it and every
// byte of a file it holds is in the folder as it holds it (FolderHoldsSealedContainer); any
// other stays. Each costs a key derivation. Never raises.
void RemoveStoppedProtectsContainers(const std::filesystem::path& folder,
                                     std::string_view password) noexcept;

}  // namespace kestravuna
