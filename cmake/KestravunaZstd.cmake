# zstd, the encrypted container's codec: the target Kestravuna::zstd, Debian's shared library
# found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET GLOBAL libzstd)
add_library(Kestravuna::zstd ALIAS PkgConfig::ZSTD)
