# dravik_tests(<name> [WIDGETS] SOURCES ... LIBS ...): one gtest executable, its tests known to
# ctest. Every executable gets the shared main: a QCoreApplication, or with WIDGETS (tests of
# windows) an offscreen QApplication.
function(dravik_tests name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    set(main test_main_widgets)
  else()
    set(main test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${main} test_main ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# dravik_portuguese_tests(<name>): the executable's tests once more under the sites' locale.
# The application object takes the C library's locale from the environment, and no number,
# date or text may read differently under it. (One variable only: the discovery splits a
# list.)
function(dravik_portuguese_tests name)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "pt_PT."
    PROPERTIES ENVIRONMENT "LC_ALL=pt_PT.UTF-8")
endfunction()
