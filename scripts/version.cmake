# Writes OUTPUT: TonekilnVersion() returning VERSION, with the git revision
# (and "-dirty" for uncommitted changes) when SOURCE_DIR is a git checkout.
# Run at every build; the file is rewritten only when its text changes, so an
# unchanged revision recompiles nothing.
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=10 --exclude=*
                  OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND rev)
    set(text "${VERSION} (git ${rev})")
  endif()
endif()
set(code "// Made at build time by scripts/version.cmake.\nconst char* TonekilnVersion() { return \"${text}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL code)
  file(WRITE "${OUTPUT}" "${code}")
endif()
