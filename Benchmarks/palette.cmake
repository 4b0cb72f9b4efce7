# The command palette benchmark types into the palette over the main window (offscreen platform).
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
