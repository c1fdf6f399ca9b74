# The data files under a file-size limit, through the runner and the sound.
if(TARGET sound_record)
  set(files_sound_record $<TARGET_FILE:sound_record>)
endif()
add_test(NAME files.file_size_limit
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/file_size_limit.sh $<TARGET_FILE:varscript> ${files_sound_record})
set_tests_properties(files.file_size_limit PROPERTIES LABELS e2e TIMEOUT 120)
