# Reads the symbols of each dispatch path's object in the codec's archive and
# fails unless the path's code is its own: the one symbol the object may
# define for others is its entry point, and it may not define a weak or unique
# symbol or refer to a C++ function defined elsewhere. Each path's object is
# built with its own processor features; an inline function or template of
# external linkage (a helper in a named namespace, a standard-library
# template) becomes a weak symbol of every object that uses it, and the linker
# keeps one copy for all of them, perhaps the one built with AVX2 and BMI.
# Debug builds show it: they keep such functions out of line.
#
#   cmake -DNM=<nm> -DARCHIVE=<libwpg_codec.a> -DPATHS=<object>=<entry>,... -P this
cmake_minimum_required(VERSION 3.20)

foreach(variable NM ARCHIVE PATHS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} not given")
    endif()
endforeach()

execute_process(COMMAND "${NM}" -A -P "${ARCHIVE}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${ARCHIVE}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" PATHS "${PATHS}")

set(faults "")
foreach(path IN LISTS PATHS)
    string(REPLACE "=" ";" pair "${path}")
    list(GET pair 0 object)
    list(GET pair 1 entry)
    set(found_object OFF)
    set(found_entry OFF)
    foreach(line IN LISTS lines)
        # POSIX form: archive[member]: symbol type [value size]
        if(NOT line MATCHES "\\[([^]]+)\\]: ([^ ]+) ([A-Za-z])")
            continue()
        endif()
        if(NOT CMAKE_MATCH_1 STREQUAL object)
            continue()
        endif()
        set(found_object ON)
        set(symbol "${CMAKE_MATCH_2}")
        set(type "${CMAKE_MATCH_3}")
        if(type MATCHES "^[WwVvu]$")
            list(APPEND faults "${object}: weak or unique symbol ${symbol} (${type})")
        elseif(type STREQUAL "U")
            # C functions (memcpy, the sanitizers' runtime) are one copy for
            # the whole program anyway; a C++ one would be another object's code.
            if(symbol MATCHES "^_Z")
                list(APPEND faults "${object}: refers to C++ code defined elsewhere: ${symbol}")
            endif()
        elseif(type MATCHES "^[A-Z]$")
            if(symbol MATCHES "${entry}")
                set(found_entry ON)
            elseif(NOT symbol MATCHES "^__x86\\.get_pc_thunk\\.")
                # The 32-bit build's program-counter thunks are the
                # compiler's own, one mov and a ret whatever the features.
                list(APPEND faults "${object}: external symbol ${symbol} (${type})")
            endif()
        endif()
    endforeach()
    if(NOT found_object)
        list(APPEND faults "${object}: not in ${ARCHIVE}")
    elseif(NOT found_entry)
        list(APPEND faults "${object}: entry point ${entry} not defined")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n  " report)
    message(FATAL_ERROR "path code that is not the path's own:\n  ${report}")
endif()
list(LENGTH PATHS count)
message(STATUS "${count} path objects: each defines only its entry point")
