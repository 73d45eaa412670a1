project_test(ovindra_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/OvindraFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartUpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeasurementLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsPageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
  LIBS analyser_core sim
  SANITIZE)
target_compile_definitions(ovindra_window_tests PRIVATE OVINDRA_LANGUAGE_DIR="${CMAKE_SOURCE_DIR}/data/Language"
  OVINDRA_FIRST_START_SETTINGS="${CMAKE_SOURCE_DIR}/data/Ovindra/SysSet.ini")
