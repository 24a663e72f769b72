# Run as a script (cmake -P) after a test executable is built: lists its
# GoogleTest cases and writes one CTest entry per group of cases, so that a
# process runs many cases (a Qt suite's start-up alone costs a second under
# the sanitizers). A group is the cases of one GoogleTest suite, at most
# CHUNK of them; a suite with more is split into parts "#1", "#2" ... in the
# order of the listing. A failing entry's output names the failing case.
#
# Variables:
#   TEST_EXECUTABLE  the executable
#   OUTPUT_FILE      the CTest script written (calls korvane_test_group)
#   PREFIX           what each entry's name starts with ("<folder>.")
#   EXTERNAL         GoogleTest filter of the cases that need what the build
#                    does not make; they form groups of their own
#   CHUNK            most cases in one entry (0: no limit)
#   SPLIT            suites whose cases each get an entry of their own
#                    (";"-separated), for cases long enough to be worth
#                    spreading over CTest's parallel slots
cmake_minimum_required(VERSION 3.25)

# Lists the cases the filter selects, as "Suite.Case" in listing order.
function(korvane_list_cases out filter)
    set(args --gtest_list_tests)
    if(NOT filter STREQUAL "")
        list(APPEND args "--gtest_filter=${filter}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                "${TEST_EXECUTABLE}" ${args}
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result
        TIMEOUT 120)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    endif()
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(cases)
    set(suite "")
    foreach(line IN LISTS lines)
        # A parameter or type shown after the name.
        string(REGEX REPLACE "  *#.*$" "" line "${line}")
        if(line MATCHES "^([^ ]+)\\.$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
            set(name "${CMAKE_MATCH_1}")
            if(NOT name MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
                list(APPEND cases "${suite}.${name}")
            endif()
        endif()
    endforeach()
    set(${out} "${cases}" PARENT_SCOPE)
endfunction()

korvane_list_cases(all "")
set(external_cases)
if(NOT EXTERNAL STREQUAL "")
    korvane_list_cases(external_cases "${EXTERNAL}")
endif()
if(NOT DEFINED CHUNK OR CHUNK STREQUAL "")
    set(CHUNK 0)
endif()
string(REPLACE "," ";" split_suites "${SPLIT}")

# The suites in listing order, each with its cases in and out of EXTERNAL.
set(suites)
foreach(case IN LISTS all)
    string(REGEX REPLACE "\\.[^.]*$" "" suite "${case}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED seen_${key})
        set(seen_${key} 1)
        list(APPEND suites "${suite}")
        set(in_${key})
        set(out_${key})
    endif()
    if(case IN_LIST external_cases)
        list(APPEND in_${key} "${case}")
    else()
        list(APPEND out_${key} "${case}")
    endif()
endforeach()

set(script "# Written by KorvaneTestGroups.cmake from ${TEST_EXECUTABLE}\n")
foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(LENGTH in_${key} in_count)
    list(LENGTH out_${key} out_count)
    foreach(side IN ITEMS out in)
        set(cases "${${side}_${key}}")
        list(LENGTH cases count)
        if(count EQUAL 0)
            continue()
        endif()
        set(external 0)
        set(name "${PREFIX}${suite}")
        if(side STREQUAL "in")
            set(external 1)
            # A suite with cases on both sides names its external entry.
            if(out_count GREATER 0)
                string(APPEND name ".external")
            endif()
        endif()
        # The whole suite in one entry: its filter is the suite's pattern.
        set(whole 0)
        if((side STREQUAL "out" AND in_count EQUAL 0) OR (side STREQUAL "in" AND out_count EQUAL 0))
            set(whole 1)
        endif()
        set(limit ${CHUNK})
        if(suite IN_LIST split_suites)
            set(limit 1)
        endif()
        if(limit EQUAL 0 OR count LESS_EQUAL limit)
            if(whole)
                set(filter "${suite}.*")
            else()
                list(JOIN cases ":" filter)
            endif()
            string(APPEND script "korvane_test_group(\"${name}\" \"${filter}\" ${external} ${count})\n")
            continue()
        endif()
        # Parts of at most `limit` cases, as even as the count allows; a
        # suite split case by case names each entry after its case.
        math(EXPR parts "(${count} + ${limit} - 1) / ${limit}")
        set(part 1)
        set(first 0)
        while(first LESS count)
            math(EXPR size "(${count} - ${first} + ${parts} - ${part}) / (${parts} - ${part} + 1)")
            math(EXPR last "${first} + ${size} - 1")
            set(slice)
            foreach(i RANGE ${first} ${last})
                list(GET cases ${i} case)
                list(APPEND slice "${case}")
            endforeach()
            list(JOIN slice ":" filter)
            if(limit EQUAL 1)
                string(REGEX REPLACE "^.*\\." "" case_name "${slice}")
                set(part_name "${name}.${case_name}")
            else()
                set(part_name "${name}#${part}")
            endif()
            string(APPEND script "korvane_test_group(\"${part_name}\" \"${filter}\" ${external} ${size})\n")
            math(EXPR first "${last} + 1")
            math(EXPR part "${part} + 1")
        endwhile()
    endforeach()
endforeach()

file(WRITE "${OUTPUT_FILE}" "${script}")
