# One live redraw of the recorder's record view against a redraw written the
# obvious way (a pen change and a LineTo per point, statistics through
# FloatToStr).
add_executable(bench_recorder_views ${CMAKE_CURRENT_LIST_DIR}/ViewsBench.cpp)
target_link_libraries(bench_recorder_views PRIVATE recorder_core test_support benchmark::benchmark)
