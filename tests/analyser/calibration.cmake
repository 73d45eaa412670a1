project_test(ovindra_calibration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
