# Warnings for our own targets only; third-party headers come in as system headers.
function(brindlewick_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    if(BRINDLEWICK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
