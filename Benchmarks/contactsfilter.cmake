# The contacts filter benchmark types into the contacts page (offscreen platform).
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
