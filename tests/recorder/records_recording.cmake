# Recording, the record file and the CSV export end to end against the
# simulated slaves.
project_test(rekvar_records_recording_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
  LIBS rekvar_fixture
  SANITIZE)
