project_test(rekvar_records_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordFileTest.cpp
  LIBS recorder_core
  SANITIZE)
