# The program, staged with its data files (the first-start settings are
# built in and laid down by the program itself).
add_executable(Rekvar ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Rekvar PRIVATE recorder_core)
set_target_properties(Rekvar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR}/Rekvar)
add_custom_command(TARGET Rekvar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/Rekvar/Language $<TARGET_FILE_DIR:Rekvar>/Language
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/Rekvar/PenData $<TARGET_FILE_DIR:Rekvar>/PenData
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/Rekvar/Parameter.txt ${CMAKE_SOURCE_DIR}/data/Rekvar/Unit.txt
          $<TARGET_FILE_DIR:Rekvar>)
