# GCC takes a source file included into a combined unit for a header, and
# warns of every class there with a member of a file-local type.
function(korvane_unity_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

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
        # Eight files to a compiled unit (as the test suites): a file whose
        # file-local names clash with another's is marked
        # SKIP_UNITY_BUILD_INCLUSION in its folder.
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        korvane_unity_warnings(${target})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${KL_DEPENDS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${KL_DEPENDS})
    endif()
endfunction()

# korvane_add_test_groups(<target> <folder> [EXTERNAL <gtest filter>]
#                         [CHUNK <n>] [SPLIT <suites>...] [PROPERTIES ...])
# Registers the GoogleTest cases of <target> in CTest, several to a process:
# one entry per GoogleTest suite, named <folder>.<Suite>, with at most
# CHUNK cases (a longer suite is split into <folder>.<Suite>#1, #2 ...); the
# suites named in SPLIT get an entry per case (<folder>.<Suite>.<Case>), for
# cases long enough to be worth spreading over CTest's parallel slots. The
# cases are listed after every build of the target (cmake/KorvaneTestGroups.cmake).
# Every entry has the label <folder> and the given test properties; the
# cases that the EXTERNAL filter selects (--gtest_filter patterns) need what
# the build does not make (tshark and its companions, network namespaces,
# veth links, raw sockets, cupsd): their entries carry the label "external"
# too, so that "ctest -LE external" runs the others and "ctest -L external"
# these alone. CTest starts the costliest entries first when it has no
# times of an earlier run, as on a fresh machine: an entry costs its number
# of cases, an external case ten.
function(korvane_add_test_groups target folder)
    cmake_parse_arguments(KG "" "EXTERNAL;CHUNK" "SPLIT;PROPERTIES" ${ARGN})
    if(NOT KG_CHUNK)
        set(KG_CHUNK 0)
    endif()
    set(groups ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
    list(JOIN KG_SPLIT "," split)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND}
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "OUTPUT_FILE=${groups}"
            -D "PREFIX=${folder}."
            -D "EXTERNAL=${KG_EXTERNAL}"
            -D "CHUNK=${KG_CHUNK}"
            -D "SPLIT=${split}"
            -P ${PROJECT_SOURCE_DIR}/cmake/KorvaneTestGroups.cmake
        BYPRODUCTS ${groups}
        VERBATIM)
    # Each value quoted on its own, so that lists inside values survive.
    set(quoted)
    foreach(value IN LISTS KG_PROPERTIES)
        string(APPEND quoted " [==[${value}]==]")
    endforeach()
    file(GENERATE OUTPUT ${include} CONTENT
"macro(korvane_test_group name filter external count)
    add_test(\"\${name}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${filter}\")
    if(\${external})
        math(EXPR korvane_cost \"\${count} * 10\")
        set(korvane_labels [==[${folder};external]==])
    else()
        set(korvane_cost \${count})
        set(korvane_labels [==[${folder}]==])
    endif()
    set_tests_properties(\"\${name}\" PROPERTIES
        WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
        LABELS \"\${korvane_labels}\" COST \${korvane_cost}${quoted})
endmacro()
if(EXISTS [==[${groups}]==])
    include([==[${groups}]==])
else()
    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# korvane_test_suite(<folder> DEPENDS <targets>... [EXTERNAL <gtest filter>]
#                    [PROPERTIES <name> <value>...])
# One GoogleTest executable per library, korvane_<folder>_tests, from the
# folder's *.cpp, its cases registered by korvane_add_test_groups.
function(korvane_test_suite folder)
    cmake_parse_arguments(KT "" "EXTERNAL;TARGET" "DEPENDS;PROPERTIES;SOURCES" ${ARGN})
    if(KT_SOURCES)
        set(sources ${KT_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(NOT sources)
        return()
    endif()
    if(KT_TARGET)
        set(target ${KT_TARGET})
    else()
        set(target korvane_${folder}_tests)
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${KT_DEPENDS} GTest::gtest GTest::gmock Threads::Threads)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp AND "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp" IN_LIST sources)
        # The suite has its own main (start-up it needs before any test).
    else()
        target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    # Linked position independent, a sanitizer build's executable carries
    # over a million relative relocations (the sanitizers' static data) that
    # the loader would apply, page by page, at every start.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    # Compiled eight files to a unit: a test file spends most of its compile
    # on the headers and templates it shares with the others (GoogleTest, the
    # standard library, Qt). A file whose file-local names clash with
    # another's is marked SKIP_UNITY_BUILD_INCLUSION in its folder.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    korvane_unity_warnings(${target})

    set(properties ENVIRONMENT "KORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" ${KT_PROPERTIES})
    korvane_add_test_groups(${target} ${folder} EXTERNAL "${KT_EXTERNAL}" PROPERTIES ${properties})
endfunction()

# korvane_qt_test_suite(<folder> DEPENDS <targets>... [EXTERNAL <gtest filter>]
#                       [QT_FREE <files>...]
#                       [PROPERTIES ...])
# A test suite of user-interface code: korvane_test_suite with Qt Test, the
# shared helpers of tests/support (its main.cpp calls RunQtTests), and a
# build folder for the screenshots the tests save (KORVANE_TEST_OUTPUT_DIR).
# The QT_FREE files (tests that need no QApplication: rows, models, files)
# form a plain executable of their own, korvane_<folder>_model_tests, whose
# processes start without Qt. A leak suppression file lsan.supp beside the
# tests, when there is one, names what Qt's own libraries keep until exit.
function(korvane_qt_test_suite folder)
    cmake_parse_arguments(KQ "" "EXTERNAL" "DEPENDS;PROPERTIES;QT_FREE" ${ARGN})
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    set(properties ${KQ_PROPERTIES})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
        list(APPEND properties ENVIRONMENT_MODIFICATION
            "LSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(plain)
    foreach(file IN LISTS KQ_QT_FREE)
        list(APPEND plain ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    list(REMOVE_ITEM sources ${plain})
    korvane_test_suite(${folder} DEPENDS ${KQ_DEPENDS} Qt6::Widgets Qt6::Test EXTERNAL "${KQ_EXTERNAL}"
        SOURCES ${sources} PROPERTIES ${properties})
    if(TARGET korvane_${folder}_tests)
        target_compile_definitions(korvane_${folder}_tests PRIVATE
            KORVANE_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    if(plain)
        korvane_test_suite(${folder} TARGET korvane_${folder}_model_tests DEPENDS ${KQ_DEPENDS}
            EXTERNAL "${KQ_EXTERNAL}" SOURCES ${plain} PROPERTIES ${properties})
    endif()
endfunction()
