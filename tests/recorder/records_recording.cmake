# Recording, the record file and the CSV export end to end against the
# simulated slaves.
project_test(rekvar_records_recording_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RekvarFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
  LIBS recorder_core sim
  SANITIZE)
target_compile_definitions(rekvar_records_recording_tests PRIVATE REKVAR_DATA_DIR="${CMAKE_SOURCE_DIR}/data/Rekvar")
