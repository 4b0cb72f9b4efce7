# The quick-reply benchmark opens the main window over a generated store: it links the
# application's library, and the marker file beside the program makes it run under Xvfb.
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
