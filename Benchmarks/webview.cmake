# The web view benchmark opens a window: it links the application's library, and the marker file
# beside the program makes scripts/run-benchmarks start it under Xvfb.
target_link_libraries(${bench_target} PRIVATE TessaryAppCore TessaryAppMailWebView)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
