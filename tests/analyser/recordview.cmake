# The record page: DisplayRecordWave checked through the canvas's draw log,
# the frame's mouse, scroll and redraw handling, the zoom buttons, and a
# recording streamed by the simulated analyser.
project_test(ovindra_recordview_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/OvindraFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordViewTest.cpp
  LIBS analyser_core sim
  SANITIZE)
target_compile_definitions(ovindra_recordview_tests PRIVATE OVINDRA_LANGUAGE_DIR="${CMAKE_SOURCE_DIR}/data/Language")
