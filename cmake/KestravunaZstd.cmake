# zstd, the compressor of the encrypted container: the target Kestravuna::zstd, built with its
# worker threads on both platforms. On Linux Debian's shared library, found through
# pkg-config. For Windows the static library that scripts/install-mingw-zstd.sh builds from
# Debian's source of the same version, so the programs need no DLL beside them.
if(WIN32)
  set(KESTRAVUNA_MINGW_ZSTD /opt/kestravuna/mingw-zstd CACHE PATH
    "Prefix of zstd built for Windows (scripts/install-mingw-zstd.sh)")
  set(_zstd_library ${KESTRAVUNA_MINGW_ZSTD}/lib/libzstd.a)
  set(_zstd_version_file ${KESTRAVUNA_MINGW_ZSTD}/debian-source-version)
  if(NOT EXISTS ${_zstd_library} OR NOT EXISTS ${_zstd_version_file})
    message(FATAL_ERROR "No zstd for Windows in ${KESTRAVUNA_MINGW_ZSTD}: \
run scripts/install-deps.sh windows, which builds it from Debian's source.")
  endif()
  file(READ ${_zstd_version_file} _zstd_version)
  string(STRIP "${_zstd_version}" _zstd_version)
  message(STATUS "zstd for Windows: Debian's ${_zstd_version}, static, from ${KESTRAVUNA_MINGW_ZSTD}")
  add_library(Kestravuna::zstd STATIC IMPORTED GLOBAL)
  set_target_properties(Kestravuna::zstd PROPERTIES
    IMPORTED_LOCATION ${_zstd_library}
    INTERFACE_INCLUDE_DIRECTORIES ${KESTRAVUNA_MINGW_ZSTD}/include)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET GLOBAL libzstd)
  add_library(Kestravuna::zstd ALIAS PkgConfig::ZSTD)
endif()
