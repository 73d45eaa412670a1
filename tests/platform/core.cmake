project_test(platform_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TimerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumbersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IniFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  LIBS platform
  SANITIZE)
