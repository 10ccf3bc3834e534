# lqg_split_debug_info(target)
# After linking, moves the target's debug information into <file>.debug
# beside it and leaves the program itself without .debug_* sections, with a
# .gnu_debuglink that names the debug file. gdb, addr2line and the sanitizers'
# symbolizers follow that link, so debugging works as before, while every
# issue built from the program (a copy of it with content appended) stays
# small whatever the build type. Without objcopy the program keeps its debug
# information and everything else works as before.
function(lqg_split_debug_info target)
  if(NOT CMAKE_OBJCOPY OR NOT EXISTS "${CMAKE_OBJCOPY}")
    message(WARNING "objcopy not found: ${target}, and every issue built from it, keeps its debug information")
    return()
  endif()
  set(program "$<TARGET_FILE:${target}>")
  set(debug_file "$<TARGET_FILE:${target}>.debug")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${program}" "${debug_file}"
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=${debug_file}" "${program}"
    COMMENT "Moving the debug information of ${target} into ${target}.debug"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES "${debug_file}")
endfunction()
