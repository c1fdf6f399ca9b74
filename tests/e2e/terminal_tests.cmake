# varmix and varguide in tmux: screens, clicks, keys, and the terminal given
# back on every way out. Skipped (77) only where tmux is missing.
if(TARGET varmix AND TARGET varguide)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    foreach(scenario game_80x25 game_larger older_mouse lost_mouse viewer interrupt terminate hangup other_signals crash suspend
                   too_small)
      add_test(NAME terminal_e2e_${scenario}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal_e2e.py
                       ${PROJECT_BINARY_DIR} ${scenario})
      set_tests_properties(terminal_e2e_${scenario} PROPERTIES
        LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
    endforeach()
  endif()
endif()
