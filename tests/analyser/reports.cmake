project_test(ovindra_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportsTest.cpp
  LIBS ovindra_fixture
  SANITIZE)
# These rows print several whole reports, each drawn into a PDF file and most
# read back: after each of the five ways a print fails, both reports in both
# orientations, or each report twice. The prints are the point, and the dotted
# scale lines of a report's charts go to the file point by point, slow under the
# sanitizers: with two suites side by side on four busy cores such a row took
# up to three minutes.
test_limit(300
  Reports.AFailedPrintIsShownAndTheNextReportPrints
  Reports.EveryPrintedTextIsReadableWholeAndInItsCell
  Reports.MeasurementReportOnOnePage
  Reports.TheTitleLooksTheSameWhateverWasPrintedBefore
  Reports.AFooterTextTooLongForItsThirdIsCutAndLeavesTheOtherLineAlone)
