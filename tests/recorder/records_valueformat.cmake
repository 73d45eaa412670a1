project_test(rekvar_valueformat_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValueFormatTest.cpp
  LIBS recorder_core)
