// Writing a compressed container that is known to give back its archive before anything is
// deleted for it.
#pragma once

#include <filesystem>

#include "compress/zarlz.h"

namespace kestravuna {

// Compresses `archive` into the new file `container` by `method`, and meanwhile, on a second
// thread, decodes the container as far as it has reached the file and compares the result
// byte for byte with `archive`, without writing a copy anywhere. A failed run leaves no
// container. Raises the compressor's error when compressing fails; EProtectError
// (VerifyFailed) on any difference, including a container the decoder refuses;
// platform::EInOutError when a file cannot be read or written.
void CompressAndVerify(TZarLZ& pack, const std::filesystem::path& archive,
                       const std::filesystem::path& container, TCompressMode method);

}  // namespace kestravuna
