project_test(ovindra_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
