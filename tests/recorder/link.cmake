# The Modbus polling link: frames and reply acceptance, and the exchange end
# to end against the simulated slaves and a hand-driven slave.
project_test(rekvar_link_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkLineTest.cpp
  LIBS rekvar_fixture
  SANITIZE)
# Each row of the line table runs a recording through its fault until enough
# values came for the fault to have struck and passed, many times for the
# rates it prints: the passes are the point. Under the sanitizers, with two
# suites side by side on four busy cores, such a row took up to two minutes.
test_limit_matching(300 rekvar_link_tests "^Rows/RekvarLine\\.")
