# Writes a manual page from a program's -help text: the text itself, as the program prints it,
# under NAME and DESCRIPTION headings.
#   cmake -DPROGRAM=EXE -DNAME=NAME -DSUMMARY=TEXT -DVERSION=X.Y.Z -DOUTPUT=FILE -P ManPage.cmake
foreach(var PROGRAM NAME SUMMARY VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: ${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${PROGRAM} -help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} -help failed (${status})")
endif()

if(NOT help MATCHES "\n$")
  string(APPEND help "\n")
endif()

# The text is set as it is (no filling): a backslash is written as \e and a minus as \-, so
# that options can be copied from the page; a line that starts with a dot or an apostrophe is
# kept from being read as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" name_text "${NAME}")
string(TOUPPER "${NAME}" title)

file(WRITE ${OUTPUT}.new
  ".TH ${title} 1 \"\" \"Korvane Runner ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n"
  "${name_text} \\- ${SUMMARY}\n"
  ".SH DESCRIPTION\n"
  ".nf\n"
  "${help}"
  ".fi\n"
  ".SH VERSION\n"
  "${VERSION}\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
