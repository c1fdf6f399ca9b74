# add_scenario(<test name> <scenario.scn> [OPTIONS_DAT <line>] [TOPSCORE_DAT <line>]):
# plays the scenario through varscript in a fresh folder holding the data
# files given, and checks its report against the .expect file beside it
# (check_scenario.cmake describes the format).
function(add_scenario test scenario)
  cmake_parse_arguments(PARSE_ARGV 2 scenario "" "OPTIONS_DAT;TOPSCORE_DAT" "")
  set(data "")
  if(DEFINED scenario_OPTIONS_DAT)
    list(APPEND data -DOPTIONS_DAT=${scenario_OPTIONS_DAT})
  endif()
  if(DEFINED scenario_TOPSCORE_DAT)
    list(APPEND data -DTOPSCORE_DAT=${scenario_TOPSCORE_DAT})
  endif()
  add_test(NAME ${test}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:varscript> -DSCENARIO=${scenario}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${test} ${data}
                   -P ${PROJECT_SOURCE_DIR}/tests/support/check_scenario.cmake)
endfunction()
