# The reader benchmark opens a window over a view model: it links the application's library and
# runs under Xvfb (the marker file beside the program).
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
