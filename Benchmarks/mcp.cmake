# The MCP benchmark starts tessary-mcp under the SDK client (Node) and compares it with a server
# that only answers initialize.
add_dependencies(${bench_target} tessary-mcp)
target_compile_definitions(${bench_target} PRIVATE
  TESSARY_MCP_PROGRAM="$<TARGET_FILE:tessary-mcp>"
  TESSARY_MCP_LAUNCH_CLIENT="${CMAKE_CURRENT_SOURCE_DIR}/mcp_launch.cjs"
  TESSARY_BINARY_DIR="${CMAKE_BINARY_DIR}")
