# GoogleTest is built from Debian's source package so that every target
# (the 32-bit one included, whose libraries are not installed) has a matching
# build of it.
set(WPG_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${WPG_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found at ${WPG_GOOGLETEST_SOURCE}: "
                        "install the Debian package googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${WPG_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# wpg_add_test(name SOURCES a.cpp b.cpp LIBS x y): one GoogleTest binary whose
# cases become CTest tests.
function(wpg_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    wpg_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        WPG_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # Under an emulator (Wine) starting a program costs far more than a
        # case, and listing the cases would run each binary at build time:
        # each binary is one CTest test, its cases reported by GoogleTest.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS ${name})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
    endif()
endfunction()
