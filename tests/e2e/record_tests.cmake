# Recorded games end to end: a game played in tmux, and one in a window under
# Xvfb, each with --record, then replayed by varscript to the same end.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET varmix)
  add_test(NAME record_e2e_terminal_game
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/record_e2e.py ${PROJECT_BINARY_DIR} terminal_game)
  set_tests_properties(record_e2e_terminal_game PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
if(Python3_Interpreter_FOUND AND TARGET varmix-window)
  add_test(NAME record_e2e_window_game
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/record_e2e.py ${PROJECT_BINARY_DIR} window_game
                   ${CMAKE_CURRENT_BINARY_DIR}/record-shots)
  set_tests_properties(record_e2e_window_game PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
