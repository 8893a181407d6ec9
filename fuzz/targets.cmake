# The fuzz targets, each <name>_fuzzer.cpp, and the sources of fuzz/ that a
# target needs beyond the shared support (WPG_FUZZ_SOURCES_<name>). Read by
# the fuzz build and by the replay of the corpus in the test builds.
set(WPG_FUZZ_TARGETS info load roundtrip roundtrip_stretches encoder)
# The document index is host code, which the Win32 build does not have.
if(NOT WIN32)
    list(APPEND WPG_FUZZ_TARGETS document_index)
endif()
set(WPG_FUZZ_SOURCES_roundtrip roundtrip_run.cpp)
set(WPG_FUZZ_SOURCES_roundtrip_stretches roundtrip_run.cpp)
# Libraries of the project a target needs beyond the filter's code
# (WPG_FUZZ_LIBS_<name>): wpg_<lib> in the test builds, its instrumented copy
# wpg_fuzz_<lib> in the fuzz build.
set(WPG_FUZZ_LIBS_document_index format)
# The WPG2 reader, on bytes in memory (host side: the ELF builds).
if(NOT WIN32)
    list(APPEND WPG_FUZZ_TARGETS wpg2)
    set(WPG_FUZZ_LIBS_wpg2 wpg2)
endif()

# The drawing reader (host code on the file services: the ELF builds, both
# ABIs), and reading with rendering (cairo: where the build renders).
if(NOT WIN32)
    list(APPEND WPG_FUZZ_TARGETS drawing)
    set(WPG_FUZZ_LIBS_drawing drawing)
    if(WPG_HAVE_RENDER)
        list(APPEND WPG_FUZZ_TARGETS drawing_render)
        set(WPG_FUZZ_LIBS_drawing_render drawing render)
    endif()
endif()

# The loader against a kernel that fails, compared with a clean load.
list(APPEND WPG_FUZZ_TARGETS load_faults)

# Beyond the filter: the kernel's own code that a target tests, built into
# the target (with coverage in the fuzz build, WPG_FUZZ_TESTED_SOURCES_<name>),
# with the include folders and definitions that code needs.
if(NOT WIN32)
    # The read-ahead of the POSIX kernel, on files of the system's: its file
    # offsets are 64-bit in the 32-bit ABI too, as in the kernel library.
    list(APPEND WPG_FUZZ_TARGETS read_ahead)
    set(WPG_FUZZ_SOURCES_read_ahead read_ahead_model.cpp)
    set(WPG_FUZZ_TESTED_SOURCES_read_ahead ${PROJECT_SOURCE_DIR}/kernel/read_ahead.cpp)
    set(WPG_FUZZ_INCLUDES_read_ahead ${PROJECT_SOURCE_DIR}/kernel)
    set(WPG_FUZZ_DEFINITIONS_read_ahead _FILE_OFFSET_BITS=64)
endif()

# Targets that run on the real kernel layer (its views and the host side's
# walk of a file's pictures) instead of the filter on the fake kernel.
set(WPG_FUZZ_KERNEL_TARGETS picture_list)
