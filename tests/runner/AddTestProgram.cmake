# How a test program is registered with CTest; tests/CMakeLists.txt and the
# runner's own check (CheckFailureIsNeverASkip.cmake) both use it.
#
# A program exits with ZEMFA_TEST_SKIP_CODE only when every test it ran was
# skipped and none failed (support/TestMain.cpp). Anything else that is not 0,
# a failure next to a skip or an error at exit included, fails the test: no
# output pattern can turn a failure into a skip.
set(ZEMFA_TEST_SKIP_CODE 77)

function(zemfa_register_test name labels)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" SKIP_RETURN_CODE ${ZEMFA_TEST_SKIP_CODE})
endfunction()
