# The communication tool's tests: links, dialog and pages against real peers in the test run's network
# namespace (python sockets, socat pairs, ss). Included by the tests' CMakeLists.txt.
if(QZ_TSAN)
  # The links' threads against the GUI thread (Qt uninstrumented, its queue suppressed like the wrapper's;
  # the long history lets the runtime restore the stack of a queued argument's copy, which the suppression names).
  add_executable(scopeview_comm_tsan_tests test_comm_links_tsan.cpp test_main.cpp comm_support.h)
  target_link_libraries(scopeview_comm_tsan_tests PRIVATE scopeview_shell Qt5::Test GTest::gtest)
  target_compile_definitions(scopeview_comm_tsan_tests PRIVATE QZ_COMM_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  qz_warnings(scopeview_comm_tsan_tests)
  add_test(NAME scopeview_comm_tsan_tests COMMAND scopeview_comm_tsan_tests)
  set_tests_properties(scopeview_comm_tsan_tests PROPERTIES LABELS tsan TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp"
    ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}")
  return()
endif()

add_executable(scopeview_comm_link_tests test_comm_links.cpp comm_support.h)
target_link_libraries(scopeview_comm_link_tests PRIVATE scopeview_shell scopeview_form_testlib)
target_compile_definitions(scopeview_comm_link_tests PRIVATE QZ_COMM_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
qz_warnings(scopeview_comm_link_tests)
qz_add_gtest_program(scopeview_comm_link_tests unit)
set_tests_properties(scopeview_comm_link_tests PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}")
