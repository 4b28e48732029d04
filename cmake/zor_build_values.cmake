# Writes the build values of the component's version queries (run at every
# build): version, HEAD's revision and modified-file count (40 zeros and 0
# outside a checkout), the last commit's date, the build date (from
# SOURCE_DATE_EPOCH when set) and the builder name.
# In: SOURCE_DIR, OUTPUT, VERSION_MAJOR/MINOR/PATCH, BUILDER_NAME.
set(revision "0000000000000000000000000000000000000000")
set(dirty 0)
set(last_change "Date: ")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE head_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(head_rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    set(revision ${head})
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE status ERROR_QUIET)
    string(REGEX MATCHALL "\n" lines "${status}")
    list(LENGTH lines dirty)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%cd
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(last_change "Date: ${date}")
  endif()
endif()
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH from the environment when it is set.
string(TIMESTAMP build_time " %a %b %d %H:%M:%S UTC %Y" UTC)
string(REPLACE "\\" "\\\\" builder "${BUILDER_NAME}")
string(REPLACE "\"" "\\\"" builder "${builder}")
set(text "/* Written at build time by cmake/zor_build_values.cmake. */
#include \"zor_omx_version.h\"

const zorOmxBuildValues kZorOmxBuildValues = {
    ${VERSION_MAJOR}, ${VERSION_MINOR}, ${VERSION_PATCH}, \"${revision}\", ${dirty},
    \"${last_change}\", \"${build_time}\", \"${builder}\"};
")
# Rewritten only when a value changed, so an unchanged build compiles nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
