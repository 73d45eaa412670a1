# Opening a 900-block record file and the CSV export of 900000 rows, each
# beside a rival written the obvious way.
add_executable(bench_rekvar_records ${CMAKE_CURRENT_LIST_DIR}/RecordsBench.cpp)
target_link_libraries(bench_rekvar_records PRIVATE recorder_core benchmark::benchmark)
