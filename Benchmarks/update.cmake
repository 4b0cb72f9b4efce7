# The update benchmark signs its package with the test-only key of Tests/Fixtures/update.
target_compile_definitions(${bench_target} PRIVATE TESSARY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/Tests/Fixtures")
