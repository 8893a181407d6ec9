# Installation: the kernel and filter libraries (versioned, with their
# symbolic links), the public headers, wpgtool, a CMake package for
# find_package(wpgfilter) and a pkg-config file.
include(CMakePackageConfigHelpers)

if(WIN32)
    # The two DLLs a Windows host ships, the kernel's import library for a
    # host that links it, and the C headers of the records and services.
    install(TARGETS wpgkernel wpgfilter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS wpgkernel ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES
            ${PROJECT_SOURCE_DIR}/include/wpg_filter.h
            ${PROJECT_SOURCE_DIR}/include/wpg_kernel.h
            ${PROJECT_SOURCE_DIR}/include/wpg_kernel_host.h
            ${PROJECT_SOURCE_DIR}/include/wpg_views.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    return()
endif()

set(WPG_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wpgfilter)

# Hosts that load the filter without linking the kernel library still find
# it: the two are installed side by side.
set_target_properties(wpgfilter PROPERTIES EXPORT_NAME filter INSTALL_RPATH "$ORIGIN")
install(TARGETS wpgkernel wpgfilter EXPORT wpgfilterTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET wpgtool)
    install(TARGETS wpgtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES
        ${PROJECT_SOURCE_DIR}/include/wpg_filter.h
        ${PROJECT_SOURCE_DIR}/include/wpg_kernel.h
        ${PROJECT_SOURCE_DIR}/include/wpg_kernel_host.h
        ${PROJECT_SOURCE_DIR}/include/wpg_views.h
        ${PROJECT_SOURCE_DIR}/include/wpg_row_length.h
        ${PROJECT_SOURCE_DIR}/include/wpg_memory.h
        ${PROJECT_SOURCE_DIR}/include/wpg_host.hpp
        ${PROJECT_SOURCE_DIR}/include/wpg_documents.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT wpgfilterTargets NAMESPACE wpg:: DESTINATION ${WPG_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wpgfilterConfig.cmake.in
    ${PROJECT_BINARY_DIR}/wpgfilterConfig.cmake INSTALL_DESTINATION ${WPG_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wpgfilterConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wpgfilterConfig.cmake
              ${PROJECT_BINARY_DIR}/wpgfilterConfigVersion.cmake
        DESTINATION ${WPG_CMAKE_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so that an
# installation into any prefix (cmake --install --prefix) is right.
file(RELATIVE_PATH WPG_PC_PREFIX_FROM_PCDIR
     ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" WPG_PC_PREFIX_FROM_PCDIR "${WPG_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/wpgfilter.pc.in ${PROJECT_BINARY_DIR}/wpgfilter.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wpgfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
