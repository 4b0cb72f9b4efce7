target_link_libraries(${bench_target} PRIVATE OpenSSL::SSL)
