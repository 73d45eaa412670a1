# The program, staged with its data files (SysSet.ini is written beside it at
# the first change of a setting).
add_executable(Rekvar ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Rekvar PRIVATE recorder_core)
set_target_properties(Rekvar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR}/Rekvar)
add_custom_command(TARGET Rekvar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/Rekvar $<TARGET_FILE_DIR:Rekvar>)
