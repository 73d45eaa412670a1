project_test(analyser_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommunicationTest.cpp
  LIBS analyser_core
  SANITIZE)
