# Writes the header of the programs' version: the project's version and,
# when the sources are a git work tree, what `git describe` says of them.
# Run at every build; the header is rewritten only when it changes, so that
# nothing is compiled again for nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../version.h -DVERSION=1.0.0 -P version.cmake
set(describe "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(describe "")
  endif()
endif()
set(text "// Written by cmake/version.cmake at build time.\n#pragma once\n\nnamespace growth {\ninline constexpr const char* kVersion = \"${VERSION}\";\ninline constexpr const char* kGitDescription = \"${describe}\";\n}  // namespace growth\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
