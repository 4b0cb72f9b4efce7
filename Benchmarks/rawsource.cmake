# The raw source benchmark builds the reader's raw source sheet: it links the application's library
# and runs on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(${bench_target} PRIVATE TessaryAppCore Qt6::Widgets)
