# add_octave_mex(NAME SOURCES...): a MEX extension NAME.mex for GNU Octave,
# built like mkoctfile --mex builds one. Its help text NAME.m (beside the
# sources, where there is one) is copied beside it: both hosts show a
# comment-only .m file as the help of the module of that name in the same
# folder, and still run the module.
find_program(MKOCTFILE mkoctfile REQUIRED)
find_program(OCTAVE_CLI octave-cli REQUIRED)
execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCTAVE_LIB_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT EXISTS "${OCTAVE_INCLUDE_DIR}/mex.h")
  message(FATAL_ERROR "Octave's mex.h not found (install octave-dev)")
endif()

set(MOVEX_MEX_DIR ${PROJECT_BINARY_DIR}/mex)
# Every module of the build, and nothing else (the Octave package builds this).
add_custom_target(movex_modules)

function(add_octave_mex name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                        LIBRARY_OUTPUT_DIRECTORY ${MOVEX_MEX_DIR})
  target_include_directories(${name} SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR}/.. ${OCTAVE_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE MEX_DEBUG=0)
  target_link_directories(${name} PRIVATE ${OCTAVE_LIB_DIR})
  target_link_libraries(${name} PRIVATE movex_warnings octinterp octave)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  add_dependencies(movex_modules ${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.m)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.m ${MOVEX_MEX_DIR}/${name}.m COPYONLY)
  endif()
  # Libraries of ours that a module links lie beside it (the handle
  # registry): found there wherever the modules are installed.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN" BUILD_RPATH_USE_ORIGIN ON)
endfunction()
