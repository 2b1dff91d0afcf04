# kestravuna_install_gzipped(SOURCE DESTINATION [RENAME NAME]): installs SOURCE (a manual page,
# the Debian changelog) gzip-compressed as Debian keeps such files, with @PROJECT_VERSION@ and
# the like filled in. The compressed file is made when the build folder is configured (and
# again whenever SOURCE changes, which reconfigures it), not by a build target, so whatever a
# build compiled, `cmake --install` finds it. The uncompressed file stays in the current build
# folder under its own name (or NAME), for tests that read it.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(kestravuna_install_gzipped source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "RENAME" "")
  get_filename_component(name ${source} NAME)
  if(arg_RENAME)
    set(name ${arg_RENAME})
  endif()
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${source} ${configured} @ONLY)
  # -n: neither name nor time stamp in the header, so the package is the same on every build.
  execute_process(COMMAND ${GZIP_PROGRAM} -9nc ${configured} OUTPUT_FILE ${configured}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${configured}.gz DESTINATION ${destination})
endfunction()
