# The port dialog and the record settings dialog, driven through their
# controls.
project_test(rekvar_dialogs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RekvarFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
  LIBS recorder_core sim
  SANITIZE)
target_compile_definitions(rekvar_dialogs_tests PRIVATE REKVAR_DATA_DIR="${CMAKE_SOURCE_DIR}/data/Rekvar")
