# Plays one scenario file through the varscript runner in a fresh folder and
# checks the report against the .expect file beside the scenario. The same
# format serves both programs; each line of a .expect file is one of
#   COUNT REGEX       exactly COUNT lines of the report match REGEX
#   file NAME LINE    the data file NAME holds exactly LINE, then CR LF
#   # ...             a comment (blank lines are skipped too)
#
# cmake -DRUNNER=varscript -DSCENARIO=x.scn -DWORK=dir
#       [-DOPTIONS_DAT=1,4000] [-DTOPSCORE_DAT=0,0,...] -P check_scenario.cmake
# OPTIONS_DAT and TOPSCORE_DAT, when given, are the data files' one line.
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

string(REGEX REPLACE "\\.scn$" ".expect" expectFile "${SCENARIO}")
file(STRINGS "${expectFile}" expectations ENCODING UTF-8)
# The report's lines as a list: semicolons escaped first.
string(REPLACE ";" "\\;" lines "${report}")
string(REPLACE "\n" ";" lines "${lines}")
set(faults "")
foreach(expectation IN LISTS expectations)
  if(expectation STREQUAL "" OR expectation MATCHES "^#")
    continue()
  endif()
  if(expectation MATCHES "^file ([^ ]+) (.*)$")
    # Compared in hexadecimal, so that the carriage return counts.
    set(name "${CMAKE_MATCH_1}")
    string(HEX "${CMAKE_MATCH_2}" wanted)
    if(NOT EXISTS "${WORK}/${name}")
      string(APPEND faults "${name} is missing\n")
      continue()
    endif()
    file(READ "${WORK}/${name}" bytes HEX)
    if(NOT bytes STREQUAL "${wanted}0d0a")
      string(APPEND faults "${name} holds ${bytes}, not ${wanted}0d0a\n")
    endif()
  elseif(expectation MATCHES "^([0-9]+) (.+)$")
    set(count "${CMAKE_MATCH_1}")
    set(pattern "${CMAKE_MATCH_2}")
    set(matches 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "${pattern}")
        math(EXPR matches "${matches} + 1")
      endif()
    endforeach()
    if(NOT matches EQUAL count)
      string(APPEND faults "expected ${count} lines matching '${pattern}', found ${matches}\n")
    endif()
  else()
    string(APPEND faults "not an expectation: '${expectation}'\n")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "${faults}varscript's report:\n${report}")
endif()
