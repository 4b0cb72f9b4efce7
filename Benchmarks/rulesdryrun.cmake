# The rule dry-run benchmark drives the rules page's keyword field: it links the workspace pages and
# Qt's test module for the key presses (it runs on the offscreen platform by itself).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${bench_target} PRIVATE TessaryAppWorkspace Qt6::Test)
