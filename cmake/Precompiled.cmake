# Precompiled headers. Most of a translation unit's build time is parsing the
# toolkit's, the standard library's and GoogleTest's headers; each set is
# parsed once per build instead.
#   precompile_toolkit(TARGET): the headers the platform layer draws on.
#   precompile_tests(TARGET): the first test program's set, compiled once and
#     reused by every other test program (GCC takes a header precompiled with
#     other -D values as long as its text does not depend on them).
option(PRECOMPILE_HEADERS "Precompile the toolkit's, the standard library's and GoogleTest's headers" ON)

# GCC 12 loses the system-header mark of the standard library's inlined code
# that comes from a precompiled header and then reports false overflows
# inside std::string's copies.
if(PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-stringop-overflow)
endif()

set(PCH_STANDARD <algorithm> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <limits> <map> <memory> <optional> <set> <string> <string_view> <thread> <utility> <vector>)

function(precompile_toolkit target)
  if(PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${PCH_STANDARD}
      <QAction> <QApplication> <QDir> <QFile> <QFileInfo> <QFont> <QMenu> <QObject> <QPainter> <QPalette>
      <QPixmap> <QScreen> <QString> <QStringList> <QStyle> <QTimer> <QWidget>)
  endif()
endfunction()

function(precompile_tests target)
  if(NOT PRECOMPILE_HEADERS)
    return()
  endif()
  get_property(first GLOBAL PROPERTY PCH_TEST_SOURCE)
  if(first AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE ${PCH_STANDARD} <gtest/gtest.h> <QDir> <QFile> <QTemporaryDir>)
    if(NOT first)
      set_property(GLOBAL PROPERTY PCH_TEST_SOURCE ${target})
    endif()
  endif()
endfunction()
