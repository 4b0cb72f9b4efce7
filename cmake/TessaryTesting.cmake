# Helpers for test suites and the test rigs (real servers started on loopback for integration tests).
include(GoogleTest)

set(TESSARY_RIG_DIR "${CMAKE_BINARY_DIR}/rigs")

# tessary_add_test_suite(<name> DIR <folder> [QT_MAIN [WITHOUT_WIDGETS]] [DISPLAY [WINDOW_MANAGER]] [FIXTURES <rig>...] [LIBRARIES <lib>...] [ENVIRONMENT <VAR=value>...])
# One GoogleTest program from every .cpp in <folder>; each test case becomes a CTest test.
# QT_MAIN gives the program a QApplication (Tests/Support/QtTestMain.cpp) with private settings
# and data folders, for suites that run the application's code; WITHOUT_WIDGETS makes it a
# QGuiApplication, for suites of the floors that link no widget.
# DISPLAY runs each test on a display of its own (scripts/rigs/with-display: Xvfb, the xcb platform)
# inside a private session bus;
# WINDOW_MANAGER adds a window manager on that display (scripts/rigs/with-window-manager).
# Tests run in the zone and locale they are started in: a test that depends on either sets it
# itself (`make test` runs the date, template and language suites again in another zone and
# locale); LANGUAGE goes, as Qt reads the interface languages from it whatever the locale. Each
# program's tests carry its name as their label. QT_MAIN programs also get a private home
# and XDG folders in which no default application of the machine is seen (QtTestMain.cpp).
function(tessary_add_test_suite name)
  cmake_parse_arguments(ARG "QT_MAIN;WITHOUT_WIDGETS;DISPLAY;WINDOW_MANAGER" "DIR" "FIXTURES;LIBRARIES;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE suite_sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT suite_sources)
    return()
  endif()
  if(ARG_QT_MAIN)
    add_executable(${name} ${suite_sources} "${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp")
    target_link_libraries(${name} PRIVATE TessaryCore GTest::gmock GTest::gtest ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(ARG_WITHOUT_WIDGETS)
      target_compile_definitions(${name} PRIVATE TESSARY_TEST_WITHOUT_WIDGETS)
      target_link_libraries(${name} PRIVATE Qt6::Gui)
    elseif(TARGET TessaryMailWebView)
      # The suite's mail web views load the module from the programs' folder.
      add_dependencies(${name} TessaryMailWebView)
    endif()
  else()
    add_executable(${name} ${suite_sources})
    target_link_libraries(${name} PRIVATE TessaryCore GTest::gmock GTest::gtest_main ${ARG_LIBRARIES})
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Tests/Support")
  target_compile_definitions(${name} PRIVATE
    TESSARY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TESSARY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/Tests/Fixtures"
    TESSARY_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TESSARY_RIG_DIR="${TESSARY_RIG_DIR}")
  # Test discovery splits list-valued properties into separate names, so the environment (a list)
  # is applied by running each test program through env(1) instead of the ENVIRONMENT property.
  set(launcher env -u LANGUAGE TESSARY_RIG_DIR=${TESSARY_RIG_DIR} ${ARG_ENVIRONMENT})
  if(ARG_DISPLAY)
    # Tests run as root on CI, where the web engine's sandbox cannot start.
    list(APPEND launcher QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
         dbus-run-session -- "${CMAKE_SOURCE_DIR}/scripts/rigs/with-display" 1600x1000)
    if(ARG_WINDOW_MANAGER)
      list(APPEND launcher "${CMAKE_SOURCE_DIR}/scripts/rigs/with-window-manager")
    endif()
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  set(props TIMEOUT 180 LABELS ${name})
  list(LENGTH ARG_FIXTURES fixture_count)
  if(fixture_count EQUAL 1)
    list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props}
                       TEST_LIST ${name}_TESTS)
  if(fixture_count GREATER 1)
    # Discovery would flatten a list of rigs into property names: several rigs are set on the
    # discovered tests by a script that ctest reads after the discovery's own.
    set(fixtures_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake")
    file(WRITE "${fixtures_script}"
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES FIXTURES_REQUIRED \"${ARG_FIXTURES}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${fixtures_script}")
  endif()
endfunction()

# tessary_add_rig(<name> SCRIPT <path>)
# The script is called as `<path> start <state-dir>` before the tests that need <name> and
# `<path> stop <state-dir>` after them; it writes what the tests need (ports, CA file) into
# <state-dir>/<name>.env as KEY=value lines.
function(tessary_add_rig name)
  cmake_parse_arguments(ARG "" "SCRIPT" "" ${ARGN})
  add_test(NAME rig.${name}.start COMMAND "${ARG_SCRIPT}" start "${TESSARY_RIG_DIR}/${name}")
  add_test(NAME rig.${name}.stop COMMAND "${ARG_SCRIPT}" stop "${TESSARY_RIG_DIR}/${name}")
  set_tests_properties(rig.${name}.start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 120)
  set_tests_properties(rig.${name}.stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 60)
endfunction()
