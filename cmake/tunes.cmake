# The program's tunes. Each source in data/tunes/ (the tune notation, see
# docs/tunes.md) becomes a RAD module in the build folder through
# lqg-radmake; the modules, with the titles and credits of their sources,
# become the tune table behind data::tune() (src/data/tunes.h), a generated
# source compiled into lqg_data.
file(GLOB tune_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/tunes/*.tune)
set(tune_dir ${PROJECT_BINARY_DIR}/data/tunes)
set(tune_modules)
set(tune_table_args)
foreach(source ${tune_sources})
  get_filename_component(stem ${source} NAME_WE)
  set(module ${tune_dir}/${stem}.rad)
  add_custom_command(OUTPUT ${module}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tune_dir}
    COMMAND lqg-radmake build ${source} -o ${module}
    DEPENDS lqg-radmake ${source}
    COMMENT "Writing the tune ${stem}.rad")
  list(APPEND tune_modules ${module})
  list(APPEND tune_table_args ${source} ${module})
endforeach()

set(tune_table ${PROJECT_BINARY_DIR}/data/tunes.cpp)
add_custom_command(OUTPUT ${tune_table}
  COMMAND lqg-radmake table ${tune_table_args} -o ${tune_table}
  DEPENDS lqg-radmake ${tune_sources} ${tune_modules}
  COMMENT "Generating the tune table")
target_sources(lqg_data PRIVATE ${tune_table})
