# The start-up probe starts the built program and a bare Qt window and watches the screen: it reads
# the display through Xlib's shared-memory images, and the marker files beside it make
# scripts/run-benchmarks start it under Xvfb with a window manager.
find_package(X11 REQUIRED)
target_link_libraries(${bench_target} PRIVATE X11::X11 X11::Xext)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-display" "")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${bench_target}.needs-window-manager" "")
# The bare Qt window it compares with: a program of its own, linking Qt's widgets only.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(startup-bare-window "${CMAKE_CURRENT_SOURCE_DIR}/startup/BareWindow.cpp")
target_link_libraries(startup-bare-window PRIVATE Qt6::Widgets)
target_compile_definitions(${bench_target} PRIVATE TESSARY_PROGRAM="$<TARGET_FILE:Tessary>"
  TESSARY_BARE_WINDOW="$<TARGET_FILE:startup-bare-window>")
add_dependencies(${bench_target} startup-bare-window Tessary)
