# Runs check_layers.cmake on small trees, each with one include that breaks a
# rule (it must fail and name the file) or none (it must pass).
#
#   cmake -DCHECK=check_layers.cmake -DWORK=<scratch folder> -P check_cases.cmake
#
# Every tree has the layers low (folder low), record (folder record), high (folder high, using low and record) and service (folder
# service, using high, which also sees the platform's folder replay and its
# header run.h); high/main.cpp is an entry point.
cmake_minimum_required(VERSION 3.25)
string(CONCAT table "low_lib|low|\nrecord_lib|record|\nhigh_lib|high|low_lib,record_lib\n"
       "service_lib|service|high_lib|platform/replay,platform/run.h\n")

# run_case(<name> <expect PASS or the file named in the failure> <file> <include>...)
set(failures "")
function(run_case name expected file)
  set(tree "${WORK}/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/low/draw.h" "#pragma once\n#include \"platform/console.h\"\n")
  file(WRITE "${tree}/record/record.h" "#pragma once\n")
  file(WRITE "${tree}/high/play.cpp" "#include \"low/draw.h\"\n#include \"record/record.h\"\n#include \"platform/mouse.h\"\n")
  file(WRITE "${tree}/high/main.cpp" "#include \"platform/frontend_main.h\"\n")
  file(WRITE "${tree}/service/serve.cpp" "#include \"high/play.h\"\n#include \"platform/replay/player.h\"\n#include \"platform/run.h\"\n")
  file(WRITE "${tree}/platform/console.h" "#pragma once\n#include <string>\n")
  file(WRITE "${tree}/platform/terminal/out.cpp" "#include \"platform/console.h\"\n")
  set(body "")
  foreach(include IN LISTS ARGN)
    string(APPEND body "#include \"${include}\"\n")
  endforeach()
  if(NOT file STREQUAL "")
    file(APPEND "${tree}/${file}" "${body}")
  endif()
  file(WRITE "${tree}/layers.txt" "${table}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DTABLE=${tree}/layers.txt
                          -DENTRY_POINTS=high/main.cpp -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      set(failures "${failures}${name}: should pass, failed:\n${err}\n" PARENT_SCOPE)
    endif()
  elseif(status EQUAL 0)
    set(failures "${failures}${name}: should fail on ${expected}, passed\n" PARENT_SCOPE)
  elseif(NOT err MATCHES "${expected} includes")
    set(failures "${failures}${name}: failed without naming ${expected}:\n${err}\n" PARENT_SCOPE)
  endif()
endfunction()

run_case(keeps_to_the_layers PASS "")
run_case(entry_point_sees_the_front_end PASS high/main.cpp "high/play.h" "platform/frontend_main.h")
run_case(lower_layer_includes_a_higher_one low/draw.h low/draw.h "high/play.h")
run_case(record_includes_a_layer_it_does_not_use record/record.h record/record.h "low/draw.h")
run_case(layer_includes_a_front_end_header high/play.cpp high/play.cpp "platform/terminal/frame.h")
run_case(layer_includes_a_platform_internal high/play.cpp high/play.cpp "platform/screen.h")
run_case(platform_includes_a_layer platform/terminal/out.cpp platform/terminal/out.cpp "high/play.h")
run_case(header_without_its_folder high/play.cpp high/play.cpp "draw.h")
run_case(service_sees_what_it_declares PASS service/serve.cpp "platform/replay/deep/more.h")
run_case(service_includes_an_undeclared_platform_header service/serve.cpp service/serve.cpp "platform/screen.h")
run_case(service_includes_a_look_alike_folder service/serve.cpp service/serve.cpp "platform/replayer.h")
run_case(layer_includes_a_test_helper high/play.cpp high/play.cpp "tests/support/tempfolder.h")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
