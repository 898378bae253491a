# Writes a man page (section 1) from a program's --help, so the page never drifts from it.
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DOUTPUT=... -P ManPage.cmake
# The defaults name the user's data folder: run with a home that reads as "~" in the text, so the
# page does not carry the builder's home.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env HOME=/~ XDG_DATA_HOME= "${PROGRAM}" --help
                OUTPUT_VARIABLE help RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
string(REPLACE "/~/" "~/" help "${help}")
# roff takes a leading '.' or '\' as a request or an escape.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." help "${help}")
string(REGEX REPLACE "(^|\n)'" "\\1\\\\&'" help "${help}")
file(WRITE "${OUTPUT}"
  ".TH ${NAME} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
  ".SH SYNOPSIS\n.B ${NAME}\n[options]\n"
  ".SH OPTIONS\n.nf\n${help}.fi\n"
  ".SH SEE ALSO\nThe README in the documentation folder of the installation.\n")
