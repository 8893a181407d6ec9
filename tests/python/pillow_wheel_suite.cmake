# Runs the Python package's suite against the Pillow wheel kept beside the
# source tree (../shared/wheels), in a venv of its own under the build
# folder: Debian's Pillow is what python_tests sees, the wheel is what pip
# users have. The wheel is built for CPython 3.11 on x86-64; elsewhere, and
# where no wheel is there, the test says why and is skipped.
#   cmake -DPYTHON=... -DWHEELS=... -DVENV=... -DSTAGE=... -DTESTS=...
#         -DSAMPLES=... -DWPGTOOL=... -P pillow_wheel_suite.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
    endif()
    message("${output}")
endfunction()

file(GLOB wheel ${WHEELS}/pillow-*-cp311-cp311-linux_x86_64.whl)
if(NOT wheel)
    message("SKIPPED: no Pillow wheel for CPython 3.11 x86-64 in ${WHEELS}")
    return()
endif()
list(GET wheel -1 wheel)
execute_process(
    COMMAND ${PYTHON} -c "import platform, sys; print(platform.python_implementation(), '%d.%d' % sys.version_info[:2], platform.machine())"
    OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT interpreter STREQUAL "CPython 3.11 x86_64")
    message("SKIPPED: the wheel is for CPython 3.11 on x86-64, the interpreter is ${interpreter}")
    return()
endif()

# Made once and kept: pip installs the wheel only where it is not there yet.
if(NOT EXISTS ${VENV}/bin/python)
    run(${PYTHON} -m venv --system-site-packages ${VENV})
endif()
run(${CMAKE_COMMAND} -E env PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
    ${VENV}/bin/python -m pip install -q --no-index ${wheel})
run(${CMAKE_COMMAND} -E env PYTHONPATH=${STAGE} WPG_SAMPLES_DIR=${SAMPLES} WPGTOOL=${WPGTOOL}
    PYTHONDONTWRITEBYTECODE=1
    ${VENV}/bin/python -c "import PIL; print('Pillow', PIL.__version__)")
run(${CMAKE_COMMAND} -E env PYTHONPATH=${STAGE} WPG_SAMPLES_DIR=${SAMPLES} WPGTOOL=${WPGTOOL}
    PYTHONDONTWRITEBYTECODE=1
    ${VENV}/bin/python -m pytest -q -p no:cacheprovider -W error::DeprecationWarning ${TESTS})
