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
set(WPG_FUZZ_LIBS_document_index document_index)
# Targets that run on the real kernel layer (its views and the host side's
# walk of a file's pictures) instead of the filter on the fake kernel.
set(WPG_FUZZ_KERNEL_TARGETS walker)
