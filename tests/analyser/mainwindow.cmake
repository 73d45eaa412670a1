project_test(ovindra_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StartUpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeasurementLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsPageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
target_compile_definitions(ovindra_window_tests PRIVATE
  OVINDRA_FIRST_START_SETTINGS="${CMAKE_SOURCE_DIR}/data/Ovindra/SysSet.ini")
