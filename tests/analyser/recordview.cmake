# The record page: DisplayRecordWave checked through the canvas's draw log,
# the frame's mouse, scroll and redraw handling, the zoom buttons, and a
# recording streamed by the simulated analyser.
project_test(ovindra_recordview_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RecordViewTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
