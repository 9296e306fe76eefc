# velmora_discover_test_suites(TARGET LABEL label [EMULATOR program] [ENVIRONMENT entries...]):
# at test time, one test per test suite of TARGET's gtest program (`--gtest_filter=Suite.*`).
# Most of these tests take well under a second, and starting a sanitized Qt program takes about a
# third of one: a process per test spent half the run's processor time on starting and on the exit's
# leak check. The test programs' main returns 77 when every test it ran was skipped.
# A suite costs its number of tests, for the order of a first run.
set(VELMORA_LIST_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(velmora_discover_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "LABEL;EMULATOR" "ENVIRONMENT")
    set(_tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    # Lists stay lists across the generated file: ';' is written escaped.
    string(REPLACE ";" "\\;" _environment "${_arg_ENVIRONMENT}")
    file(GENERATE OUTPUT "${_include_file}" CONTENT
"set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_tests_file [==[${_tests_file}]==])
if(EXISTS \"\${_exe}\")
    if(NOT EXISTS \"\${_tests_file}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_tests_file}\")
        set(TEST_EXECUTABLE \"\${_exe}\")
        set(TEST_EMULATOR [==[${_arg_EMULATOR}]==])
        set(TEST_LABEL [==[${_arg_LABEL}]==])
        set(TEST_ENVIRONMENT [==[${_environment}]==])
        set(TEST_OUTPUT \"\${_tests_file}\")
        include([==[${VELMORA_LIST_TEST_SUITES_SCRIPT}]==])
    endif()
    include(\"\${_tests_file}\")
else()
    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
endfunction()
