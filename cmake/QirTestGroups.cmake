# Run by ctest before it runs the tests of one GoogleTest program (see
# qir_tests): lists the program's tests and writes the ctest file that runs
# them.
#
# Every test program starts Qt, and under the sanitizers each start costs
# about as much as a few dozen short tests: one process per test spent more
# time starting programs than testing. The short tests of one test suite
# therefore run in one process, as one ctest test named "<suite>.*" (a suite
# of more than QIR_GROUP_SIZE short tests in parts "<suite>.*(k/n)", so
# that tests a busy machine slows down add up to no long group); a test
# named in QIR_ALONE runs in a process of its own, under its own name, so
# that the long tests spread over the cores and report their own times. A
# suite of one test keeps that test's name. A failure names the failed test
# in the output of its ctest test.
#
# Input variables: QIR_EXECUTABLE, QIR_EMULATOR (the command that runs it, a
# list), QIR_WORKING_DIR, QIR_ALONE (test names), QIR_GROUP_SIZE (the most
# tests of one ctest test), QIR_TIMEOUT (seconds a ctest test may take),
# QIR_CTEST_FILE (the file written).

# ctest reads this file with no policies set; the functions below keep those
# of this version.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(_qir_bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(qir_write_test_groups)
  execute_process(
    COMMAND ${QIR_EMULATOR} ${QIR_EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${QIR_WORKING_DIR}
    TIMEOUT 120
    RESULT_VARIABLE _rc
    OUTPUT_VARIABLE _out
    ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${QIR_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
  endif()

  # The list: a line "Suite." (perhaps followed by "  # TypeParam = ...")
  # for each suite, then a line "  Name" (perhaps "  # GetParam() = ...")
  # for each of its tests.
  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_suites "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "  *#.*$" "" _line "${_line}")
    if(_line MATCHES "^([^ ].*)\\.$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_tests_${_suite} "")
    elseif(_line MATCHES "^  ([^ ]+)$" AND NOT _suite STREQUAL "")
      list(APPEND _tests_${_suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(_command "")
  foreach(_word IN LISTS QIR_EMULATOR ITEMS ${QIR_EXECUTABLE})
    _qir_bracket(_w "${_word}")
    string(APPEND _command " ${_w}")
  endforeach()
  _qir_bracket(_dir "${QIR_WORKING_DIR}")
  set(_skip "[==[\\[  SKIPPED \\]]==]")

  set(_script "")
  macro(_qir_add name filter skip)
    _qir_bracket(_n "${name}")
    _qir_bracket(_f "--gtest_filter=${filter}")
    string(APPEND _script "add_test(${_n}${_command} ${_f})\n")
    string(APPEND _script "set_tests_properties(${_n} PROPERTIES WORKING_DIRECTORY ${_dir} TIMEOUT ${QIR_TIMEOUT}")
    if(${skip})
      string(APPEND _script " SKIP_REGULAR_EXPRESSION ${_skip}")
    endif()
    string(APPEND _script ")\n")
  endmacro()

  foreach(_suite IN LISTS _suites)
    set(_short "")
    set(_alone "")
    foreach(_test IN LISTS _tests_${_suite})
      if("${_suite}.${_test}" IN_LIST QIR_ALONE)
        list(APPEND _alone "${_suite}.${_test}")
      else()
        list(APPEND _short "${_suite}.${_test}")
      endif()
    endforeach()
    foreach(_name IN LISTS _alone)
      _qir_add("${_name}" "${_name}" TRUE)
    endforeach()
    list(LENGTH _short _count)
    # A skipped test marks a ctest test as skipped; in a group it would hide
    # the results of the others, so a group reports only pass or fail.
    if(_count EQUAL 1)
      _qir_add("${_short}" "${_short}" TRUE)
    elseif(_count GREATER 1 AND _count LESS_EQUAL QIR_GROUP_SIZE)
      set(_filter "${_suite}.*")
      if(_alone)
        list(JOIN _alone ":" _others)
        string(APPEND _filter ":-${_others}")
      endif()
      _qir_add("${_suite}.*" "${_filter}" FALSE)
    elseif(_count GREATER QIR_GROUP_SIZE)
      # Parts of nearly equal size, in the suite's order.
      math(EXPR _parts "(${_count} + ${QIR_GROUP_SIZE} - 1) / ${QIR_GROUP_SIZE}")
      foreach(_part RANGE 1 ${_parts})
        math(EXPR _first "${_count} * (${_part} - 1) / ${_parts}")
        math(EXPR _length "${_count} * ${_part} / ${_parts} - ${_first}")
        list(SUBLIST _short ${_first} ${_length} _group)
        list(JOIN _group ":" _filter)
        _qir_add("${_suite}.*(${_part}/${_parts})" "${_filter}" FALSE)
      endforeach()
    endif()
  endforeach()
  file(WRITE "${QIR_CTEST_FILE}" "${_script}")
endfunction()

cmake_policy(POP)
