# Product settings chosen by whoever builds Tessary. Empty means "not built in".
set(TESSARY_MICROSOFT_CLIENT_ID "" CACHE STRING "Built-in Microsoft OAuth application id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_ID "" CACHE STRING "Built-in Google OAuth client id (empty: none)")
set(TESSARY_GOOGLE_CLIENT_SECRET "" CACHE STRING "Built-in Google OAuth client secret (empty: none)")
set(TESSARY_SUPPORT_EMAIL "" CACHE STRING "Support address the IMAP client declares in its ID (empty: none)")
set(TESSARY_UPDATE_FEED_URL "" CACHE STRING "Update feed, an https URL ending in /appcast.json (empty: no update checks)")
set(TESSARY_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 key that signs releases: Base64 of its 32 raw bytes, e.g. `openssl pkey -pubin -in key.pub.pem -outform DER | tail -c 32 | base64` (empty: updates are never downloaded)")

# Both end up in a C++ string literal, so nothing but what their forms allow gets through.
if(NOT TESSARY_UPDATE_FEED_URL STREQUAL "" AND NOT TESSARY_UPDATE_FEED_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%!$&'()*+,;=:@-]*)*/appcast\\.json$")
  message(FATAL_ERROR "TESSARY_UPDATE_FEED_URL is an https URL whose path ends in /appcast.json (${TESSARY_UPDATE_FEED_URL})")
endif()
string(LENGTH "${TESSARY_UPDATE_PUBLIC_KEY}" key_length)
if(NOT TESSARY_UPDATE_PUBLIC_KEY STREQUAL "" AND (NOT key_length EQUAL 44 OR NOT TESSARY_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$"))
  message(FATAL_ERROR "TESSARY_UPDATE_PUBLIC_KEY is the Base64 of a 32-byte Ed25519 key (${TESSARY_UPDATE_PUBLIC_KEY})")
endif()

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$" OR NOT TESSARY_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The version is three numbers (${PROJECT_VERSION}) and the build number digits (${TESSARY_BUILD_NUMBER})")
endif()
if(NOT TESSARY_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "The release date is YYYY-MM-DD (${TESSARY_RELEASE_DATE})")
endif()

set(TESSARY_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/TessaryBuildConfig.h.in"
               "${TESSARY_GENERATED_DIR}/TessaryBuildConfig.h" @ONLY)

