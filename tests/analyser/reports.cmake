project_test(ovindra_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/OvindraFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportsTest.cpp
  LIBS analyser_core sim
  SANITIZE)
target_compile_definitions(ovindra_reports_tests PRIVATE OVINDRA_LANGUAGE_DIR="${CMAKE_SOURCE_DIR}/data/Language")
