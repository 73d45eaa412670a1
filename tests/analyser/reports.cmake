project_test(ovindra_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportsTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
