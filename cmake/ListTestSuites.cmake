# Run by ctest (see TestSuiteDiscovery.cmake): lists the suites of TEST_EXECUTABLE and writes one
# add_test per suite into TEST_OUTPUT.
execute_process(COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE _listing RESULT_VARIABLE _result TIMEOUT 60)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_result}):\n${_listing}")
endif()
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites "")
foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        # "Suite." or "Instance/Suite.  # TypeParam = ..."
        set(_suite "${CMAKE_MATCH_1}")
        list(APPEND _suites "${_suite}")
        set(_count_${_suite} 0)
    elseif(_line MATCHES "^  [^ ]" AND _suite)
        math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
    endif()
endforeach()
set(_emulator "")
if(TEST_EMULATOR)
    set(_emulator "[==[${TEST_EMULATOR}]==] ")
endif()
set(_content "")
foreach(_suite IN LISTS _suites)
    # Each test's own bound of five minutes would let a hung suite outlast the whole run.
    math(EXPR _timeout "300 + 30 * ${_count_${_suite}}")
    string(APPEND _content
        "add_test([==[${_suite}]==] ${_emulator}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_suite}]==] PROPERTIES LABELS [==[${TEST_LABEL}]==] TIMEOUT ${_timeout} "
        "SKIP_RETURN_CODE 77 COST ${_count_${_suite}}")
    if(TEST_ENVIRONMENT)
        string(APPEND _content " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
    endif()
    string(APPEND _content ")\n")
endforeach()
file(WRITE "${TEST_OUTPUT}" "${_content}")
