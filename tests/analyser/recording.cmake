# Recording control: the request from the record tab's lists, the end of a
# recording, its stop on a broken or lost link, replies that pause on the line,
# against the simulated analyser.
project_test(ovindra_recording_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PausedReplyTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
