# Warning flags for the project's own code. Generated code (gSOAP, moc, uic,
# rcc) is compiled without -Werror: see tarvel_relax_warnings().
add_library(tarvel_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tarvel_warnings INTERFACE -Wall -Wextra -Wpedantic)
    if(TARVEL_WERROR)
        target_compile_options(tarvel_warnings INTERFACE -Werror)
    endif()
endif()

# Compiles the given sources without warnings as errors; for code we do not write.
function(tarvel_relax_warnings)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-w")
    endif()
endfunction()
