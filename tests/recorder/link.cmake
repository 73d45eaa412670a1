# The Modbus polling link: frames and reply acceptance, and the exchange end
# to end against the simulated slaves and a hand-driven slave.
project_test(rekvar_link_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkLineTest.cpp
  LIBS rekvar_fixture
  SANITIZE)
