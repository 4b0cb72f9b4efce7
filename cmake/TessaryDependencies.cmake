# Every third-party dependency of the library comes from a Debian package (scripts/packages.txt);
# the test libraries are found in the top CMakeLists.txt, only when tests are built.
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
