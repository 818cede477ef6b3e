# Makes a program's man page from its --help with help2man, into the build
# folder, and puts it in the place it is checked in when more than the date
# help2man writes into it has changed; so a build changes the checked-in
# page only when the help text (or the version) does.
#   cmake -DHELP2MAN=... -DPROGRAM=<program> -DNAME=<one line> -DVERSION=1.0.0
#         -DBUILT=<page in the build folder> -DCHECKED_IN=<page in docs/man> -P man.cmake
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--version-string=${VERSION}"
          "--output=${BUILT}" "${PROGRAM}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man could not make ${BUILT} from ${PROGRAM} --help")
endif()
# The date stands in the third field of the title line: .TH NAME "1" "May 2025" ...
function(without_date file out)
  set(text "")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    string(REGEX REPLACE "(\n\\.TH [^\n\"]*\"[^\"]*\" )\"[^\"]*\"" "\\1\"\"" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
without_date("${BUILT}" built)
without_date("${CHECKED_IN}" checked_in)
if(NOT built STREQUAL checked_in)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${BUILT}" "${CHECKED_IN}")
  message(STATUS "Updated ${CHECKED_IN}: commit it with the change to the help text")
endif()
