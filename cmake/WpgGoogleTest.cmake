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

# GoogleTest's main with the codec's dispatch path taken from WPG_CODEC_PATH.
add_library(wpg_codec_path_env STATIC ${PROJECT_SOURCE_DIR}/tests/support/codec_path_env.cpp)
target_include_directories(wpg_codec_path_env PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(wpg_codec_path_env PUBLIC wpg_codec)
wpg_warnings(wpg_codec_path_env)
add_library(wpg_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/codec_path_main.cpp)
target_link_libraries(wpg_test_main PUBLIC GTest::gtest wpg_codec_path_env)
wpg_warnings(wpg_test_main)

# wpg_add_test(name SOURCES a.cpp b.cpp LIBS x y): one GoogleTest binary whose
# cases become CTest tests.
function(wpg_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    wpg_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock wpg_test_main)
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
