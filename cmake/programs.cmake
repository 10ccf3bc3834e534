# Programs that an issue carries (menu items of type "program"): DOS programs
# written in assembly and small native ones.

find_program(LQG_NASM nasm)
if(NOT LQG_NASM)
  message(FATAL_ERROR "nasm is needed to assemble the DOS programs of the sample issue and the tests "
                      "(Debian package nasm; scripts/setup.sh installs it)")
endif()

# lqg_nasm(target output source): assembles a flat binary (nasm -f bin),
# made by the custom target `target`.
function(lqg_nasm target output source)
  if(NOT IS_ABSOLUTE ${source})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endif()
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${LQG_NASM} -f bin -o ${output} ${source}
    DEPENDS ${source}
    COMMENT "Assembling ${source}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# lqg_small_program(target): a native program an issue carries, so at most
# 64,000 bytes: built for size, stripped, without the sanitizers of a test
# build (their run-time would not fit, and the program is not under test).
function(lqg_small_program target)
  target_compile_options(${target} PRIVATE ${LQG_WARNINGS} -Os -fno-sanitize=all)
  target_link_options(${target} PRIVATE -s -fno-sanitize=all)
endfunction()
