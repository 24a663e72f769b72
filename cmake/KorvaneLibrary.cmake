# korvane_library(<folder> [DEPENDS <targets>...])
# Builds the static library korvane_<folder> from the folder's sources.
# A folder that holds no sources yet gives an interface library of the same
# name, so that dependants can already name it.
function(korvane_library folder)
    cmake_parse_arguments(KL "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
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

# korvane_test_suite(<folder> DEPENDS <targets>...)
# One GoogleTest executable per library, every test registered in CTest.
function(korvane_test_suite folder)
    cmake_parse_arguments(KT "" "" "DEPENDS" ${ARGN})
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
    gtest_discover_tests(${target}
        TEST_PREFIX "${folder}."
        PROPERTIES LABELS ${folder}
                   ENVIRONMENT "KORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
        DISCOVERY_TIMEOUT 60)
endfunction()
