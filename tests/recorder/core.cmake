# Start-up, main window, languages and the two dialogs, end to end against
# the simulated slaves.
project_test(rekvar_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StartUpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlatformGapsTest.cpp
  LIBS rekvar_fixture Qt6::Widgets
  SANITIZE)
