# Product settings chosen by whoever builds Tessary. Empty means "not built in".
set(TESSARY_MICROSOFT_CLIENT_ID "" CACHE STRING "Built-in Microsoft OAuth application id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_ID "" CACHE STRING "Built-in Google OAuth client id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_SECRET "" CACHE STRING "Built-in Google OAuth client secret (empty: none)")
set(TESSARY_SUPPORT_EMAIL "" CACHE STRING "Support address the IMAP client declares in its ID (empty: none)")

set(TESSARY_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/TessaryBuildConfig.h.in"
               "${TESSARY_GENERATED_DIR}/TessaryBuildConfig.h" @ONLY)
