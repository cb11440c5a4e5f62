# The Windows programs' size by component. Each program registered with
# tarvel_size_report() is linked with a map beside it (PROGRAM.exe.map);
# `cmake --build DIR --target bench-size` prints, for each, its size as built
# (stripped in Release) and where the bytes go (bench/sizereport.py), and fails
# when the setup exceeds TARVEL_SIZE_BUDGET bytes.
set(TARVEL_SIZE_BUDGET 10000000 CACHE STRING
    "Largest size of the Windows setup in bytes that bench-size accepts (0: no limit)")
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_custom_target(bench-size
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/bench/sizereport.py"
            "$<$<NOT:$<STREQUAL:${TARVEL_SIZE_BUDGET},0>>:--budget;${TARVEL_SIZE_BUDGET}>"
            "$<TARGET_FILE:TarvelWebSetup>"
            "$<TARGET_FILE:tarvelwebsetup-check>"
    COMMAND_EXPAND_LISTS
    USES_TERMINAL
    VERBATIM
    COMMENT "Size of the Windows programs by component")

# tarvel_size_report(TARGET): links TARGET with a map for bench-size.
function(tarvel_size_report target)
    target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
    add_dependencies(bench-size ${target})
endfunction()
