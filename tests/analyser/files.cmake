project_test(ovindra_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/OvindraFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  LIBS analyser_core sim
  SANITIZE)
target_compile_definitions(ovindra_files_tests PRIVATE OVINDRA_LANGUAGE_DIR="${CMAKE_SOURCE_DIR}/data/Language")
