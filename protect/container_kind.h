// Which kind of container a file is. Every part of the program that must tell an encrypted
// folder from a compressed one (the sequences, verify, scan, the windows and the command line)
// asks here, so that the kinds are told apart by one rule.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestravuna {

enum class ContainerKind {
  Missing,      // no plain file under the name
  Legacy,       // the compressed container: compressed, not enciphered
  EncryptedV1,  // the first encrypted container, read but no longer written
  EncryptedV2,  // the encrypted container written today (or of a later version, whose header
                //  tells that this program cannot read it)
  Foreign,      // anything else: a plain archive, someone else's file, a link, a folder
};

// The kind of `file`, from its first bytes. A file cut short within its identifier is Foreign;
// one that holds the encrypted identifier but ends before its version is EncryptedV2.
ContainerKind KindOfContainer(const std::filesystem::path& file);

bool IsEncrypted(ContainerKind kind);

// How the windows and the command line name a container kind to the user: "verschlüsselt" for
// the encrypted kinds, "nur komprimiert" for the legacy one; empty for the others.
std::string_view ContainerKindLabel(ContainerKind kind);

}  // namespace kestravuna
