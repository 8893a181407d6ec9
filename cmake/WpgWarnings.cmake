# Warnings for every target of the project; the codec gets the stricter set.
function(wpg_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual
                           -Wformat=2 $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
    if(WPG_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The filter and the codec: no exceptions, no RTTI, and every narrowing spelled out.
function(wpg_codec_options target)
    wpg_warnings(${target})
    target_compile_options(${target} PRIVATE -Wconversion
                           $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    # The header scan makes a few service calls a record: in an ELF library
    # each one goes through the GOT directly instead of a PLT stub, which in
    # 32-bit code also frees the register a PLT call must hold the GOT in.
    if(NOT WIN32)
        target_compile_options(${target} PRIVATE -fno-plt)
    endif()
endfunction()
