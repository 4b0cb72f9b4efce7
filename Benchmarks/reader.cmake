# The reader benchmark opens a window over a view model: it links the application's library and
# runs under Xvfb (the marker file beside the program).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${bench_target} PRIVATE TessaryAppCore TessaryAppMailWebView Qt6::Test)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
