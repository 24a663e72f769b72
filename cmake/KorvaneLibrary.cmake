# korvane_library(<folder> [DEPENDS <targets>...])
# Builds the static library korvane_<folder> from the folder's sources.
# A folder that holds no sources yet gives an interface library of the same
# name, so that dependants can already name it.
function(korvane_library folder)
    cmake_parse_arguments(KL "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
    # A sub-folder with a CMakeLists.txt of its own is a library of its own
    # (platform/ui), not part of this one.
    foreach(source IN LISTS sources)
        get_filename_component(dir ${source} DIRECTORY)
        if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR AND EXISTS ${dir}/CMakeLists.txt)
            list(REMOVE_ITEM sources ${source})
        endif()
    endforeach()
    set(target korvane_${folder})
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${KL_DEPENDS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${KL_DEPENDS})
    endif()
endfunction()

# korvane_test_suite(<folder> DEPENDS <targets>... [EXTERNAL <gtest filter>]
#                    [PROPERTIES <name> <value>...])
# One GoogleTest executable per library, every test registered in CTest with
# the label <folder> and the given test properties. The tests that the
# EXTERNAL filter selects (--gtest_filter patterns) need what the build does
# not make: tshark and its companions, network namespaces, veth links or raw
# sockets. They carry the label "external" too, so that "ctest -LE external"
# runs the others and "ctest -L external" these alone.
function(korvane_test_suite folder)
    cmake_parse_arguments(KT "" "EXTERNAL" "DEPENDS;PROPERTIES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target korvane_${folder}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${KT_DEPENDS} GTest::gtest GTest::gmock Threads::Threads)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
        # The suite has its own main (start-up it needs before any test).
    else()
        target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    # CTest starts the executable once for each test. Linked position
    # independent, a sanitizer build's executable carries over a million
    # relative relocations (the sanitizers' static data) that the loader
    # would apply, page by page, at every one of those starts.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)

    set(properties ENVIRONMENT "KORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" ${KT_PROPERTIES})
    if(NOT KT_EXTERNAL)
        gtest_discover_tests(${target}
            TEST_PREFIX "${folder}."
            PROPERTIES LABELS ${folder} ${properties}
            DISCOVERY_TIMEOUT 60)
        return()
    endif()
    # The executable is listed twice: the tests inside the filter, then the
    # others. A property value cannot hold a list here, so the two labels of
    # the first set are given by a script that CTest reads after the list
    # (TEST_LIST names the variable that holds it). The same script gives
    # them a cost: they are the slowest (tshark's start-up, veth links), and
    # CTest starts the costliest first when it has no times of an earlier
    # run, as on a fresh machine.
    set(list korvane_${folder}_external_tests)
    gtest_discover_tests(${target}
        TEST_PREFIX "${folder}."
        TEST_FILTER "${KT_EXTERNAL}"
        TEST_LIST ${list}
        PROPERTIES ${properties}
        DISCOVERY_TIMEOUT 60)
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_external_labels.cmake)
    file(WRITE ${labels}
        "if(${list})\n"
        "  set_tests_properties(\${${list}} PROPERTIES LABELS \"${folder};external\" COST 10)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
    gtest_discover_tests(${target}
        TEST_PREFIX "${folder}."
        TEST_FILTER "-${KT_EXTERNAL}"
        PROPERTIES LABELS ${folder} ${properties}
        DISCOVERY_TIMEOUT 60)
endfunction()

# korvane_qt_test_suite(<folder> DEPENDS <targets>... [EXTERNAL <gtest filter>]
#                       [PROPERTIES ...])
# A test suite of user-interface code: korvane_test_suite with Qt Test, the
# shared helpers of tests/support (its main.cpp calls RunQtTests), and a
# build folder for the screenshots the tests save (KORVANE_TEST_OUTPUT_DIR).
# A leak suppression file lsan.supp beside the tests, when there is one,
# names what Qt's own libraries keep until exit.
function(korvane_qt_test_suite folder)
    cmake_parse_arguments(KQ "" "EXTERNAL" "DEPENDS;PROPERTIES" ${ARGN})
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    set(properties ${KQ_PROPERTIES})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
        list(APPEND properties ENVIRONMENT_MODIFICATION
            "LSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
    endif()
    set(external)
    if(KQ_EXTERNAL)
        set(external EXTERNAL "${KQ_EXTERNAL}")
    endif()
    korvane_test_suite(${folder} DEPENDS ${KQ_DEPENDS} Qt6::Widgets Qt6::Test ${external} PROPERTIES ${properties})
    if(TARGET korvane_${folder}_tests)
        target_compile_definitions(korvane_${folder}_tests PRIVATE
            KORVANE_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    endif()
endfunction()
