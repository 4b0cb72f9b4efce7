# The start-up benchmark runs the program itself: it links the application's library, and the
# marker file beside it makes scripts/run-benchmarks start it under Xvfb.
target_link_libraries(${bench_target} PRIVATE TessaryAppCore)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
# The bare Qt window it compares with: a program of its own, linking Qt's widgets only.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(startup-bare-window "${CMAKE_CURRENT_SOURCE_DIR}/startup/BareWindow.cpp")
target_link_libraries(startup-bare-window PRIVATE Qt6::Widgets)
add_dependencies(${bench_target} startup-bare-window)
