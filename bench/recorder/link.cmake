# Values per minute through Rekvar's link against slaves that answer after
# 0.5, 1.5, 2.6, 3.0 and 5 s: twelve channels on one slave and on three in
# bus mode, and single-slave mode (LINK_SECONDS, default 60, per case; run
# one case with --gtest_filter, several in parallel as separate processes).
add_executable(bench_rekvar_link ${CMAKE_CURRENT_LIST_DIR}/LinkBench.cpp)
target_link_libraries(bench_rekvar_link PRIVATE rekvar_fixture)
