# The Windows build's own targets, included by CMakeLists.txt for WIN32:
# the program's manifest (the UTF-8 code page, long paths), and one unit
# test program of the tests that need no child process (no fork on
# Windows) and no POSIX file calls, run under wine by make test-windows;
# among them the fault sweep over the steps of a change, which runs them
# over the Win32 calls.
enable_language(RC)
target_sources(karvelox PRIVATE src/platform/windows/karvelox.rc)

add_executable(unit_windows
  tests/unit/platform/screen_test.cpp
  tests/unit/platform/cp437_test.cpp
  tests/unit/base/text_test.cpp
  tests/unit/shell/dispatch_test.cpp
  tests/unit/console/frames_test.cpp
  tests/unit/console/listmenu_test.cpp
  tests/unit/areas/record_test.cpp
  tests/unit/areas/numeric_test.cpp
  tests/unit/areas/flags_test.cpp
  tests/unit/areas/typestatus_test.cpp
  tests/unit/areas/toggles_test.cpp
  tests/unit/areas/filter_test.cpp
  tests/unit/areas/set_test.cpp
  tests/unit/areas/apply_test.cpp
  tests/unit/areas/boardnumber_test.cpp
  tests/unit/areas/dryrun_test.cpp
  tests/unit/areas/summary_test.cpp
  tests/unit/areas/browse_test.cpp
  tests/unit/platform/windows_test.cpp
  tests/unit/platform/windows_beside_test.cpp
  tests/unit/platform/steps_test.cpp
)
# shell32 for the tests only: CommandLineToArgvW checks the program's own
# splitting of the command line (karvelox.exe needs no shell32).
target_link_libraries(unit_windows PRIVATE kvx_testutil GTest::gtest_main shell32)
