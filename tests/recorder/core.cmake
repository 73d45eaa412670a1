# Start-up, main window, languages and the two dialogs, end to end against
# the simulated slaves.
project_test(rekvar_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RekvarFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartUpTest.cpp
  LIBS recorder_core sim
  SANITIZE)
target_compile_definitions(rekvar_core_tests PRIVATE REKVAR_DATA_DIR="${CMAKE_SOURCE_DIR}/data/Rekvar")
