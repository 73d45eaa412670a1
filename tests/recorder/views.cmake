# The record views: the redraw of both views checked through the draw log of
# their pictures, with bad samples and empty windows.
project_test(views_wave_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewsWaveTest.cpp
  LIBS recorder_core
  SANITIZE)

# The controls around both views on the real main window.
project_test(views_controls_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ViewsControlsTest.cpp
  LIBS rekvar_fixture
  SANITIZE)
