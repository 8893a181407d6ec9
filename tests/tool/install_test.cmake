# Installs the build into a scratch prefix, checks what is there, then builds
# a small host program against the installed package alone, once through
# find_package and once through pkg-config, and runs both.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DTOOLCHAIN=...]
#         [-DSANITIZE=...] [-DEXPECT_TOOL=ON] -P install_test.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
    endif()
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The libraries are versioned, with the soname and development links.
file(GLOB libdir_candidates ${prefix}/lib*/libwpgkernel.so.1.0.0 ${prefix}/lib*/*/libwpgkernel.so.1.0.0)
list(LENGTH libdir_candidates found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "expected one libwpgkernel.so.1.0.0 under ${prefix}, found: ${libdir_candidates}")
endif()
get_filename_component(libdir ${libdir_candidates} DIRECTORY)
foreach(library wpgkernel wpgfilter)
    foreach(link lib${library}.so lib${library}.so.1)
        if(NOT IS_SYMLINK ${libdir}/${link})
            message(FATAL_ERROR "${libdir}/${link} is not a symbolic link")
        endif()
    endforeach()
    if(NOT EXISTS ${libdir}/lib${library}.so.1.0.0)
        message(FATAL_ERROR "${libdir}/lib${library}.so.1.0.0 is missing")
    endif()
endforeach()
foreach(header wpg_filter.h wpg_kernel.h wpg_kernel_host.h wpg_views.h wpg_host.hpp)
    if(NOT EXISTS ${prefix}/include/${header})
        message(FATAL_ERROR "the header ${header} is not installed")
    endif()
endforeach()
if(EXPECT_TOOL)
    run(${prefix}/bin/wpgtool --version)
    string(FIND "${last_output}" "${libdir}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the installed wpgtool does not use the installed filter:\n${last_output}")
    endif()
endif()

# find_package
set(configure_args -S ${SOURCE_DIR}/tests/tool/install_consumer -B ${WORK_DIR}/consumer
    -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(TOOLCHAIN)
    list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
set(sanitize_flags "")
if(SANITIZE)
    set(sanitize_flags -fsanitize=${SANITIZE})
    list(APPEND configure_args "-DCMAKE_CXX_FLAGS=${sanitize_flags}"
         "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags}")
endif()
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${WORK_DIR}/cmake.wpg)
message(STATUS "find_package: ${last_output}")

# pkg-config
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
    run(${PKG_CONFIG} --cflags --libs wpgfilter)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(arch_flags "")
    if(TOOLCHAIN)
        set(arch_flags -m32)
    endif()
    # With pkg-config's flags alone: no -std (the compiler's default, C++17
    # for g++ 12) and no RUNPATH, so the program finds the libraries of the
    # prefix through LD_LIBRARY_PATH, as the README says.
    run(${CXX} ${arch_flags} ${sanitize_flags}
        ${SOURCE_DIR}/tests/tool/install_consumer/consumer.cpp ${flags}
        -o ${WORK_DIR}/consumer-pc)
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
        ${WORK_DIR}/consumer-pc ${WORK_DIR}/pkg-config.wpg)
    message(STATUS "pkg-config: ${last_output}")
    # The same, told the standard explicitly, and with a RUNPATH instead.
    run(${CXX} -std=c++17 ${arch_flags} ${sanitize_flags}
        ${SOURCE_DIR}/tests/tool/install_consumer/consumer.cpp ${flags}
        -Wl,-rpath,${libdir} -o ${WORK_DIR}/consumer-pc-runpath)
    run(${WORK_DIR}/consumer-pc-runpath ${WORK_DIR}/pkg-config-runpath.wpg)
endif()

# The Python package, where the build has it: imported from the prefix alone,
# its extension on the installed kernel and filter, a WPG written and read.
if(PYTHON)
    # The extension over the memory API (beside it, where the build renders,
    # the one over the render library).
    file(GLOB installed_extension ${prefix}/lib*/python*/*/pillow_wpg/_wpg.*.so)
    list(LENGTH installed_extension found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "expected one pillow_wpg extension under ${prefix}, found: ${installed_extension}")
    endif()
    get_filename_component(package_dir ${installed_extension} DIRECTORY)
    get_filename_component(site_dir ${package_dir} DIRECTORY)
    set(script [=[
import io, sys
import pillow_wpg
from PIL import Image
assert pillow_wpg.__file__.startswith(sys.argv[1]), pillow_wpg.__file__
maps = open("/proc/self/maps").read()
assert sys.argv[2] + "/libwpgkernel.so" in maps, "not the installed kernel library"
buffer = io.BytesIO()
Image.new("P", (40, 30), 7).save(buffer, format="WPG", dpi=(150, 150))
with Image.open(io.BytesIO(buffer.getvalue())) as image:
    assert (image.size, image.info["dpi"], image.getpixel((3, 3))) == ((40, 30), (150, 150), 7)
assert sys.argv[2] + "/libwpgfilter.so" in open("/proc/self/maps").read(), "not the installed filter"
print("pillow_wpg from", pillow_wpg.__file__)
]=])
    run(${CMAKE_COMMAND} -E env PYTHONPATH=${site_dir} PYTHONDONTWRITEBYTECODE=1
        ${PYTHON} -c "${script}" ${package_dir} ${libdir})
    message(STATUS "python: ${last_output}")
endif()
