# The list search benchmark drives the list column's search field: it links the application's
# library and Qt's test module for the key presses (it runs on the offscreen platform by itself).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${bench_target} PRIVATE TessaryAppCore Qt6::Test)
