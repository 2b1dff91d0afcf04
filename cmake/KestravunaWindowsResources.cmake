# The resource scripts of the Windows programs (icon, pictures, version information). Their texts
# are UTF-8 and they name their files from the project's root. The version numbers reach them
# through a header: windres loses the quotes of a quoted define.
enable_language(RC)
# Every script is UTF-8. A target's compile option limited to RC never reached windres, so the
# code page goes into the flags of the language itself; without it windres reads the bytes as
# Windows-1252 and "verschließen" turns into "verschlieÃŸen".
string(APPEND CMAKE_RC_FLAGS " -c65001")
set(KESTRAVUNA_RC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/windows-resources)
file(CONFIGURE OUTPUT ${KESTRAVUNA_RC_INCLUDE_DIR}/kestravuna_version.h CONTENT
"#define KESTRAVUNA_RC_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define KESTRAVUNA_RC_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define KESTRAVUNA_RC_VERSION_PATCH @PROJECT_VERSION_PATCH@
#define KESTRAVUNA_RC_VERSION_TEXT \"@PROJECT_VERSION@\"
" @ONLY)

# kestravuna_add_resources(TARGET SCRIPT [FILE...]): compiles SCRIPT into TARGET; the FILEs it
# embeds (icon, bitmaps) rebuild it when they change.
function(kestravuna_add_resources target script)
  set(embedded ${ARGN})
  list(TRANSFORM embedded PREPEND ${PROJECT_SOURCE_DIR}/)
  list(APPEND embedded ${PROJECT_SOURCE_DIR}/packaging/windows/version_info.rc)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${embedded}")
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${KESTRAVUNA_RC_INCLUDE_DIR})
endfunction()
