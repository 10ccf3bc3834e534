# lqg_embed(target symbol file [symbol file ...])
# Turns binary assets into a static library of constant byte arrays:
#   extern const std::uint8_t <symbol>[]; extern const std::size_t <symbol>_size;
# declared in the generated header embedded/<target>.h.
function(lqg_embed target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${out_dir}/embedded/${target}.h)
  set(sources)
  set(decls "#pragma once\n#include <cstddef>\n#include <cstdint>\n")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args symbol file)
    if(IS_ABSOLUTE ${file})
      set(abs ${file})
    else()
      set(abs ${PROJECT_SOURCE_DIR}/${file})
    endif()
    set(cpp ${out_dir}/${symbol}.cpp)
    add_custom_command(OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${cpp} -DSYMBOL=${symbol}
              -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      DEPENDS ${abs} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      COMMENT "Embedding ${file}")
    list(APPEND sources ${cpp})
    string(APPEND decls "extern const std::uint8_t ${symbol}[];\nextern const std::size_t ${symbol}_size;\n")
  endwhile()
  file(CONFIGURE OUTPUT ${header} CONTENT "${decls}")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
