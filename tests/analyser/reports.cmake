project_test(ovindra_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportsTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
# These rows print many whole reports, each drawn into a PDF file and read
# back: the first one after each of the five ways a print fails, the other
# both reports in both orientations with every text checked. The prints are
# the point; on a busy machine with the sanitizers they take up to a minute
# and a half.
test_limit(240
  Reports.AFailedPrintIsShownAndTheNextReportPrints
  Reports.EveryPrintedTextIsReadableWholeAndInItsCell)
