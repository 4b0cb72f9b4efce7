# Product settings chosen by whoever builds Tessary. Empty means "not built in".
set(TESSARY_MICROSOFT_CLIENT_ID "" CACHE STRING "Built-in Microsoft OAuth application id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_ID "" CACHE STRING "Built-in Google OAuth client id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_SECRET "" CACHE STRING "Built-in Google OAuth client secret (empty: none)")
set(TESSARY_SUPPORT_EMAIL "" CACHE STRING "Support address the IMAP client declares in its ID (empty: none)")

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$" OR NOT TESSARY_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The version is three numbers (${PROJECT_VERSION}) and the build number digits (${TESSARY_BUILD_NUMBER})")
endif()

set(TESSARY_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/TessaryBuildConfig.h.in"
               "${TESSARY_GENERATED_DIR}/TessaryBuildConfig.h" @ONLY)

