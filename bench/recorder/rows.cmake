# Rows on time: the real main window recording twelve simulated channels at
# the 0.25 s step, saving every minute beside not saving (10 minutes unless
# --minutes=N or ROWS_MINUTES says otherwise).
add_executable(bench_rekvar_rows ${CMAKE_CURRENT_LIST_DIR}/RowsBench.cpp)
target_link_libraries(bench_rekvar_rows PRIVATE recorder_core sim test_support Qt6::Core)
target_compile_definitions(bench_rekvar_rows PRIVATE REKVAR_DATA_DIR="${CMAKE_SOURCE_DIR}/data/Rekvar")
