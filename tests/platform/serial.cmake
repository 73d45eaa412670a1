project_test(platform_serial_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SerialDeviceTest.cpp
  LIBS platform sim
  SANITIZE)
