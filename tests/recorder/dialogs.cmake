# The port dialog and the record settings dialog, driven through their
# controls.
project_test(rekvar_dialogs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
  LIBS rekvar_fixture
  SANITIZE)
