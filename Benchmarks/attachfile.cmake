# The attach benchmark chooses a large file in a compose window: it links the compose views, and
# the marker file beside the program makes it run under Xvfb.
target_link_libraries(${bench_target} PRIVATE TessaryAppCompose)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
