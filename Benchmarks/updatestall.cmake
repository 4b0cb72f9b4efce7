# The update stall benchmark runs the application's update service and banner (offscreen platform)
# against the update rig; it signs its package with the test-only key of Tests/Fixtures/update.
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
target_compile_definitions(${bench_target} PRIVATE TESSARY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/Tests/Fixtures")
