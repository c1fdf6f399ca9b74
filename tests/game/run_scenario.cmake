# Plays one scenario file through the varscript runner in a fresh folder that
# holds the data files, then checks that every line of the .expect file is in
# the runner's report; a line "file NAME LINE" checks that the data file NAME
# holds exactly LINE with carriage return and line feed.
#
# cmake -DRUNNER=... -DSCENARIO=x.txt -DEXPECT=x.expect -DWORK=dir
#       -DOPTIONS_DAT=1,4000 -DTOPSCORE_DAT=0,0,... -P run_scenario.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(DEFINED OPTIONS_DAT)
  file(WRITE "${WORK}/OPTIONS.DAT" "${OPTIONS_DAT}\r\n")
endif()
if(DEFINED TOPSCORE_DAT)
  file(WRITE "${WORK}/TOPSCORE.DAT" "${TOPSCORE_DAT}\r\n")
endif()

execute_process(COMMAND "${RUNNER}" "${SCENARIO}" WORKING_DIRECTORY "${WORK}"
                OUTPUT_VARIABLE report RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "varscript failed (${status}):\n${report}")
endif()

file(STRINGS "${EXPECT}" expected ENCODING UTF-8)
foreach(line IN LISTS expected)
  if(line MATCHES "^file ([^ ]+) (.*)$")
    # Compared in hexadecimal, so that the carriage return counts.
    set(name "${CMAKE_MATCH_1}")
    string(HEX "${CMAKE_MATCH_2}" wanted)
    file(READ "${WORK}/${name}" bytes HEX)
    if(NOT bytes STREQUAL "${wanted}0d0a")
      message(FATAL_ERROR "${name} holds ${bytes}, not ${wanted}0d0a")
    endif()
  else()
    string(FIND "${report}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "missing from the report: '${line}'\n${report}")
    endif()
  endif()
endforeach()
