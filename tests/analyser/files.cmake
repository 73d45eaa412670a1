project_test(ovindra_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
# These rows write a record export of a million lines, the row limit, tens of
# MB with its flush to disk: the first twice, on either side of the limit, the
# other once for the longest recording a file can hold. The count is the
# point; with two suites side by side on four busy cores, under the
# sanitizers, they took up to two minutes.
test_limit(240
  Files.RecordCsvWritesOneBlockBelowTheRowLimitAndTwoFromIt
  Files.RecordFileCountsBeyondTheArraysAreClampedToThem)
