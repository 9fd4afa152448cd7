# Registers the sample program's outcomes exactly as the real test programs are
# registered, runs them with ctest and checks what ctest makes of each.
#   cmake -DSAMPLE=<RunnerSample> -DWORK=<folder> -DGENERATOR=<g> -P <this file>
cmake_minimum_required(VERSION 3.25)
foreach(var SAMPLE WORK GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckFailureIsNeverASkip: ${var} is not set")
  endif()
endforeach()

# name | filter | exit code at exit (empty: none) | what ctest must show
set(cases
  "FailAndSkip|Sample.Fails:Sample.Skips||Failed"
  "PassAndSkip|Sample.Passes:Sample.Skips||Passed"
  "SkipOnly|Sample.Skips||Skipped"
  "SkipThenFailAtExit|Sample.Skips|3|Failed"
  "PassThenFailAtExit|Sample.Passes:Sample.Skips|3|Failed")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(project "cmake_minimum_required(VERSION 3.25)\nproject(runner_check NONE)\nenable_testing()\n")
string(APPEND project "include(${CMAKE_CURRENT_LIST_DIR}/AddTestProgram.cmake)\n")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 filter)
  list(GET fields 2 exit_code)
  string(APPEND project "zemfa_register_test(${name} unit \"${SAMPLE}\" \"--gtest_filter=${filter}\")\n")
  if(exit_code)
    string(APPEND project "set_property(TEST ${name} PROPERTY ENVIRONMENT ZEMFA_SAMPLE_EXIT_CODE=${exit_code})\n")
  endif()
endforeach()
file(WRITE ${WORK}/CMakeLists.txt "${project}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK} -B ${WORK}/build -G ${GENERATOR}
  OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckFailureIsNeverASkip: cannot configure the sample project")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
message("${output}")

set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 3 want)
  if(NOT output MATCHES "Test +#[0-9]+: ${name} [^\n]*[ *]${want} ")
    string(APPEND wrong " ${name} (want ${want})")
  endif()
endforeach()
if(rc EQUAL 0)
  string(APPEND wrong " ctest exited 0 although tests failed")
endif()
if(wrong)
  message(FATAL_ERROR "CheckFailureIsNeverASkip: wrong outcome:${wrong}")
endif()
file(REMOVE_RECURSE ${WORK})
