# Runs PROGRAM with the sanitizer runtime's verbose log and fails when the
# runtime had to guess where a thread's TLS block of some library lies: every
# TLS block must be in the static area that the runtime knows.
#   cmake -DPROGRAM=<runner_engine_threads> -P <this file>
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED PROGRAM)
  message(FATAL_ERROR "CheckFirebirdTlsIsStatic: PROGRAM is not set")
endif()
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:verbosity=2")
set(ENV{TSAN_OPTIONS} "$ENV{TSAN_OPTIONS}:verbosity=2")
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckFirebirdTlsIsStatic: ${PROGRAM} failed (${rc}):\n${output}")
endif()
if(NOT output MATCHES "__tls_get_addr: static tls")
  message(FATAL_ERROR "CheckFirebirdTlsIsStatic: the runtime logged no TLS lookups:\n${output}")
endif()
string(REGEX MATCHALL "__tls_get_addr: (glibc [^\n]*suspected|Can't guess)[^\n]*" guesses "${output}")
if(guesses)
  list(JOIN guesses "\n" guesses)
  message(FATAL_ERROR "CheckFirebirdTlsIsStatic: TLS blocks outside the static area:\n${guesses}")
endif()
