# The visual half of the desktop layer: canvas and draw log, controls and
# their event rules, forms, printing, skins and snapshots.
project_test(platform_visual_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CanvasTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrinterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnapshotTest.cpp
  LIBS platform
  SANITIZE)
