# Builds the Python package as a wheel with pip, offline and without build
# isolation, from a copy of python/ (so that the source tree stays clean),
# then imports it from the unpacked wheel alone: its extension, kernel and
# filter libraries side by side in the package.
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=... -P python_wheel_test.cmake
cmake_minimum_required(VERSION 3.20)

# Runs in the unpacked wheel's folder: Python puts the working directory
# first on its path, and the build's own staged package must not be found.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output WORKING_DIRECTORY ${WORK_DIR})
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/python DESTINATION ${WORK_DIR} PATTERN build EXCLUDE
     PATTERN *.egg-info EXCLUDE PATTERN __pycache__ EXCLUDE)
run(${CMAKE_COMMAND} -E env WPG_SOURCE_DIR=${SOURCE_DIR} CMAKE_BUILD_PARALLEL_LEVEL=4
    PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
    ${PYTHON} -m pip wheel --no-build-isolation --no-index --no-deps -w ${WORK_DIR}/wheel
    ${WORK_DIR}/python)
file(GLOB wheel ${WORK_DIR}/wheel/pillow_wpg-*.whl)
list(LENGTH wheel found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "expected one wheel, found: ${wheel}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/site)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${wheel} WORKING_DIRECTORY ${WORK_DIR}/site
                RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${wheel}")
endif()
set(script [=[
import io, sys
import pillow_wpg
from PIL import Image
package = sys.argv[1] + "/pillow_wpg/"
assert pillow_wpg.__file__.startswith(package), pillow_wpg.__file__
buffer = io.BytesIO()
Image.new("1", (9, 4), 255).save(buffer, format="WPG")
with Image.open(io.BytesIO(buffer.getvalue())) as image:
    assert (image.mode, image.size, image.getpixel((8, 3))) == ("1", (9, 4), 255)
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libwpg" in line]
assert loaded and all(path.startswith(package) for path in loaded), loaded
]=])
run(${CMAKE_COMMAND} -E env PYTHONPATH=${WORK_DIR}/site PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} -c "${script}" ${WORK_DIR}/site)
