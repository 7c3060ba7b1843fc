# cmake -DTOOL=... -DFILE=... -DEXPECT=clean|tag-faults|checked|unlisted
#       -DMANIFEST=README.md -P check_document.cmake
# Runs the classic check of FILE and compares its count of tag-pattern
# faults with what the corpus lists say of the document.
get_filename_component(name "${FILE}" NAME)
if(EXPECT STREQUAL "unlisted")
  message(FATAL_ERROR "${name} is in none of the lists of tests/corpus/CMakeLists.txt")
endif()
file(READ "${MANIFEST}" manifest)
string(FIND "${manifest}" "| `${name}` |" row)
if(row EQUAL -1)
  message(FATAL_ERROR "${name} has no row in the manifest ${MANIFEST}")
endif()

execute_process(COMMAND "${TOOL}" "${FILE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT (status STREQUAL "0" OR status STREQUAL "1"))
  message(FATAL_ERROR "${name}: the check exited with ${status}, not 0 or 1:\n${errors}")
endif()
string(REGEX MATCH "Total Tag Pattern Errors Located: ([0-9]+)" total "${report}")
if(NOT total)
  message(FATAL_ERROR "${name}: the report has no count of tag-pattern faults:\n${report}${errors}")
endif()
set(faults "${CMAKE_MATCH_1}")
if(EXPECT STREQUAL "clean" AND NOT faults EQUAL 0)
  message(FATAL_ERROR "${name} is clean, yet the check finds ${faults} tag-pattern faults:\n${report}")
endif()
if(EXPECT STREQUAL "tag-faults" AND faults EQUAL 0)
  message(FATAL_ERROR "${name} has tag faults, yet the check finds none:\n${report}")
endif()
message(STATUS "${name}: exit ${status}, ${faults} tag-pattern faults (${EXPECT})")
