# The communication tool's tests: links, dialog and pages against real peers in the test run's network
# namespace (python sockets, socat pairs, ss). Included by the tests' CMakeLists.txt, in the
# ThreadSanitizer tree for its one program.
if(QZ_TSAN)
  # The links' threads against the GUI thread (Qt uninstrumented, its queue suppressed like the wrapper's;
  # the long history lets the runtime restore the stack of a queued argument's copy, which the suppression names).
  add_executable(scopeview_comm_tsan_tests test_comm_links_tsan.cpp test_main.cpp comm_support.h)
  target_link_libraries(scopeview_comm_tsan_tests PRIVATE scopeview_shell Qt5::Test GTest::gtest)
  target_compile_definitions(scopeview_comm_tsan_tests PRIVATE QZ_COMM_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  qz_warnings(scopeview_comm_tsan_tests)
  add_test(NAME scopeview_comm_tsan_tests COMMAND scopeview_comm_tsan_tests)
  set_tests_properties(scopeview_comm_tsan_tests PROPERTIES LABELS tsan TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan_comm.supp"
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

# The dialog's form and texts, offscreen; the form on an Xvfb screen.
add_executable(scopeview_comm_form_tests test_comm_form.cpp comm_form_table.h shell_support.h)
set_target_properties(scopeview_comm_form_tests PROPERTIES AUTOMOC ON)
target_link_libraries(scopeview_comm_form_tests PRIVATE scopeview_shell scopeview_form_testlib)
get_target_property(comm_form_include_dir scopeview_comm_form INTERFACE_INCLUDE_DIRECTORIES)
target_compile_definitions(scopeview_comm_form_tests PRIVATE QZ_COMM_FORM_HEADER="${comm_form_include_dir}/ui_protocol.h")
qz_warnings(scopeview_comm_form_tests)
qz_add_gtest_program(scopeview_comm_form_tests gui)
set_tests_properties(scopeview_comm_form_tests PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QZ_TEST_TEMP_WORKDIR=1;${gui_environment}" ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}"
  WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

add_executable(scopeview_comm_screen_tests test_comm_form_screen.cpp)
target_link_libraries(scopeview_comm_screen_tests PRIVATE scopeview_comm_form scopeview_form_testlib)
target_compile_definitions(scopeview_comm_screen_tests PRIVATE QZ_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots/comm")
qz_warnings(scopeview_comm_screen_tests)
add_test(NAME scopeview_comm_screen_tests
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with-xvfb.sh $<TARGET_FILE:scopeview_comm_screen_tests> --gtest_brief=1)
set_tests_properties(scopeview_comm_screen_tests PROPERTIES LABELS gui TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;${gui_environment}" ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}"
  WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The dialog and its TCP and UDP pages against python peers (label gui: offscreen, in the test run's
# namespace).
add_executable(scopeview_comm_dialog_tests test_comm_dialog.cpp comm_support.h shell_support.h)
target_link_libraries(scopeview_comm_dialog_tests PRIVATE scopeview_shell scopeview_form_testlib)
target_compile_definitions(scopeview_comm_dialog_tests PRIVATE QZ_COMM_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  QZ_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots/comm")
add_dependencies(scopeview_comm_dialog_tests scopeview_res)
qz_warnings(scopeview_comm_dialog_tests)
qz_add_gtest_program(scopeview_comm_dialog_tests gui)
set_tests_properties(scopeview_comm_dialog_tests PROPERTIES TIMEOUT 180
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QZ_TEST_TEMP_WORKDIR=1;${gui_environment}" ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}"
  WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# Its screen case again on an Xvfb screen (offscreen it skips itself).
add_test(NAME scopeview_comm_dialog_screen_tests
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with-xvfb.sh $<TARGET_FILE:scopeview_comm_dialog_tests>
    --gtest_filter=CommDialog.Screen* --gtest_brief=1)
set_tests_properties(scopeview_comm_dialog_screen_tests PROPERTIES LABELS gui TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QZ_TEST_TEMP_WORKDIR=1;${gui_environment}" ENVIRONMENT_MODIFICATION "${QZ_TEST_PATH}"
  WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
