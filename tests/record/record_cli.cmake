# Records a scenario with `varscript --record` in a fresh folder, then replays
# the recording with `varscript --replay` in another: the replay must end
# whole (status 0) with the same report (screen, tones, exit status, score,
# data files) as the recorded run.
#
# cmake -DRUNNER=varscript -DSCENARIO=x.scn -DWORK=dir [-DOPTIONS_DAT=1,4000] -P record_cli.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/record" "${WORK}/replay")
if(DEFINED OPTIONS_DAT)
  file(WRITE "${WORK}/record/OPTIONS.DAT" "${OPTIONS_DAT}\r\n")
endif()
execute_process(COMMAND "${RUNNER}" --record "${WORK}/run.varrec" "${SCENARIO}" WORKING_DIRECTORY "${WORK}/record"
                OUTPUT_VARIABLE recorded ERROR_VARIABLE recordErrors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "varscript --record failed (${status}): ${recordErrors}\n${recorded}")
endif()
execute_process(COMMAND "${RUNNER}" --record "${WORK}/run.varrec" "${SCENARIO}" WORKING_DIRECTORY "${WORK}/record"
                OUTPUT_QUIET ERROR_VARIABLE again RESULT_VARIABLE status)
if(status EQUAL 0 OR NOT again MATCHES "run.varrec")
  message(FATAL_ERROR "varscript --record replaced an existing recording (${status}): ${again}")
endif()
execute_process(COMMAND "${RUNNER}" --replay "${WORK}/run.varrec" WORKING_DIRECTORY "${WORK}/replay"
                OUTPUT_VARIABLE replayed ERROR_VARIABLE replayErrors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "varscript --replay ended with ${status}: ${replayErrors}\n${replayed}")
endif()
file(GLOB left "${WORK}/replay/*")
if(left)
  message(FATAL_ERROR "the replay left files in its folder: ${left}")
endif()
# Everything but the time played, which a replay counts from its first moment.
string(REGEX REPLACE "\ntime: [^\n]*" "" recorded "${recorded}")
string(REGEX REPLACE "\ntime: [^\n]*" "" replayed "${replayed}")
if(NOT recorded STREQUAL replayed)
  file(WRITE "${WORK}/recorded.txt" "${recorded}")
  file(WRITE "${WORK}/replayed.txt" "${replayed}")
  message(FATAL_ERROR "the replay's report differs from the run's: diff ${WORK}/recorded.txt ${WORK}/replayed.txt")
endif()
if(NOT recorded MATCHES "\nexit status: 0\n")
  message(FATAL_ERROR "the recorded run did not end by itself:\n${recorded}")
endif()
