# The theme-switch benchmark repaints the main window over the demo workspace (offscreen platform).
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
