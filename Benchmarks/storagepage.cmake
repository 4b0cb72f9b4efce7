# The storage page benchmark opens the page over a generated data folder (offscreen platform).
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
