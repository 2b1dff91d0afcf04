# `cpack` builds a Debian package of what `cmake --install` installs, with stripped programs.
# The library dependencies come from dpkg-shlibdeps, which reads them from the programs. Named
# here is only what it cannot see: the Qt platform plugins are loaded at run time and only
# recommended by Qt's GUI library, yet without them the window cannot open; the window's
# designed fonts (Marlett, MS Sans Serif) come from fonts-wine when it is there, and fall back
# to others when not. scripts/package-check.sh installs the package into a minimal Debian root
# to prove the list, and runs lintian on it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestravuna)
set(CPACK_PACKAGE_VENDOR "The Kestravuna developers")
set(CPACK_PACKAGE_CONTACT "Kestravuna-Entwickler <kestravuna@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packs the files of a folder into one container and restores them")
# One line of the package's description a line here: Debian's tools show them as they stand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kestravuna locks away the plain files of one folder: it packs them into one"
  "container inside the folder, deletes the originals and keeps a password record"
  "beside it; restoring tests the password and brings every file back."
  "By default the container is only compressed and the password gates Kestravuna's"
  "own restore; on request it is encrypted with XChaCha20-Poly1305 under a key"
  "derived from the password with Argon2id."
  "The window program kestravuna is German; kestravuna-cli does the same from"
  "scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The package's version is the project's with the Debian revision of the changelog's newest
# entry, which must name the project's version: the changelog travels inside the package.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog _newest_entry LIMIT_COUNT 1)
if(NOT _newest_entry MATCHES "^kestravuna \\(([^)-]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: the first line is no entry \
\"kestravuna (VERSION-REVISION) ...\": ${_newest_entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is for ${CMAKE_MATCH_1}, \
the project is ${PROJECT_VERSION}: add an entry for this version.")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestravuna.example.org/")
include(CPack)
