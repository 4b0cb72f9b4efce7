# The reader pane opens a window: the application's library, Qt's test helpers for real key presses,
# and the marker file that makes scripts/run-benchmarks start it under Xvfb.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${bench_target} PRIVATE TessaryAppCore Qt6::Test)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
