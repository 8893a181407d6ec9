# The fuzz targets, each <name>_fuzzer.cpp, and the sources of fuzz/ that a
# target needs beyond the shared support (WPG_FUZZ_SOURCES_<name>). Read by
# the fuzz build and by the replay of the corpus in the test builds.
set(WPG_FUZZ_TARGETS info load roundtrip roundtrip_stretches encoder)
set(WPG_FUZZ_SOURCES_roundtrip roundtrip_run.cpp)
set(WPG_FUZZ_SOURCES_roundtrip_stretches roundtrip_run.cpp)
# Targets that run on the real kernel layer (its views and the host side's
# walk of a file's pictures) instead of the filter on the fake kernel.
set(WPG_FUZZ_KERNEL_TARGETS walker)
