# Writes the header that names the version and the git commit the programs are built from. Run
# at every build (not only at configure), and the header is rewritten only when its text changes,
# so a new commit reaches the programs without rebuilding anything else.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P BuildVersion.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND commit "+changes")
  endif()
endif()
set(text "// Generated at build time by cmake/BuildVersion.cmake.\n#pragma once\n#define SONVALE_VERSION \"${VERSION}\"\n#define SONVALE_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
