# The attachment-centre benchmark opens the page over a view model in a window: it links the
# application's library, and the marker file beside the program makes it run under Xvfb.
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
