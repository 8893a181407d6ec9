# The fuzz targets in the ordinary test builds: each target's entry, linked
# with a small main instead of libFuzzer, runs over its seed corpus and its
# regression inputs as CTest cases, under whatever compiler and sanitizers the
# build uses. Included from tests/CMakeLists.txt.
set(WPG_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)

add_library(wpg_fuzz_replay_support STATIC
    ${WPG_FUZZ_DIR}/fuzz_support.cpp ${WPG_FUZZ_DIR}/load_options.cpp
    ${WPG_FUZZ_DIR}/roundtrip_input.cpp ${WPG_FUZZ_DIR}/stretches.cpp)
target_include_directories(wpg_fuzz_replay_support PUBLIC ${WPG_FUZZ_DIR})
target_link_libraries(wpg_fuzz_replay_support PUBLIC wpg_test_support)
wpg_warnings(wpg_fuzz_replay_support)

# A target's committed corpus, and its regression inputs where it has any,
# replayed as CTest cases by `replay`.
function(wpg_add_fuzz_replay_tests target replay)
    add_test(NAME fuzz_corpus_${target} COMMAND ${replay} ${WPG_FUZZ_DIR}/corpus/${target})
    set_tests_properties(fuzz_corpus_${target} PROPERTIES LABELS fuzz_replay)
    if(IS_DIRECTORY ${WPG_FUZZ_DIR}/regressions/${target})
        add_test(NAME fuzz_regressions_${target}
                 COMMAND ${replay} ${WPG_FUZZ_DIR}/regressions/${target})
        set_tests_properties(fuzz_regressions_${target} PROPERTIES LABELS fuzz_replay)
    endif()
endfunction()

include(${WPG_FUZZ_DIR}/targets.cmake)
foreach(target IN LISTS WPG_FUZZ_TARGETS)
    set(replay ${target}_fuzz_replay)
    add_executable(${replay} ${WPG_FUZZ_DIR}/${target}_fuzzer.cpp ${WPG_FUZZ_DIR}/replay_main.cpp)
    foreach(source IN LISTS WPG_FUZZ_SOURCES_${target})
        target_sources(${replay} PRIVATE ${WPG_FUZZ_DIR}/${source})
    endforeach()
    target_sources(${replay} PRIVATE ${WPG_FUZZ_TESTED_SOURCES_${target}})
    target_include_directories(${replay} PRIVATE ${WPG_FUZZ_INCLUDES_${target}})
    target_compile_definitions(${replay} PRIVATE ${WPG_FUZZ_DEFINITIONS_${target}})
    wpg_warnings(${replay})
    target_link_libraries(${replay} PRIVATE wpg_filter_core wpg_fuzz_replay_support
                          wpg_codec_path_env)
    foreach(lib IN LISTS WPG_FUZZ_LIBS_${target})
        target_link_libraries(${replay} PRIVATE wpg_${lib})
    endforeach()
    wpg_add_fuzz_replay_tests(${target} ${replay})
endforeach()

# The targets on the real kernel layer, replayed on the library itself (in
# the ELF builds, where the host side is).
if(NOT WIN32)
    foreach(target IN LISTS WPG_FUZZ_KERNEL_TARGETS)
        set(replay ${target}_fuzz_replay)
        add_executable(${replay} ${WPG_FUZZ_DIR}/${target}_fuzzer.cpp
                       ${WPG_FUZZ_DIR}/replay_main.cpp)
        wpg_warnings(${replay})
        target_include_directories(${replay} PRIVATE ${PROJECT_SOURCE_DIR}/wpg)
        target_link_libraries(${replay} PRIVATE wpgkernel wpg_codec_path_env)
        wpg_add_fuzz_replay_tests(${target} ${replay})
    endforeach()
endif()

# The committed corpus is what the corpus builder makes.
add_executable(wpg_corpus_builder ${WPG_FUZZ_DIR}/corpus_builder.cpp
               ${WPG_FUZZ_DIR}/drawing_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/support/drawing_builder.cpp
               ${WPG_FUZZ_DIR}/wpg2_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/support/wpg2_builder.cpp)
wpg_warnings(wpg_corpus_builder)
target_link_libraries(wpg_corpus_builder PRIVATE wpg_fuzz_replay_support)
add_test(NAME fuzz_corpus_up_to_date
         COMMAND wpg_corpus_builder --check ${WPG_FUZZ_DIR}/corpus)
set_tests_properties(fuzz_corpus_up_to_date PROPERTIES LABELS fuzz_replay)
