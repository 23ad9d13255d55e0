# Building C++ into wasm32-wasi modules with clang-14, wasi-libc and libc++,
# and embedding the resulting bytes into host programs.
#
#   hy_wasm_module(NAME SOURCES a.cpp ... [FLAGS ...] [DEPENDS headers...] [REACTOR])
#     builds ${CMAKE_CURRENT_BINARY_DIR}/NAME.wasm; target NAME_wasm; sets
#     NAME_WASM in the caller's scope to the module's path.
#   hy_wasm_embed(TARGET SYMBOL WASM_FILE)
#     compiles the module's bytes into TARGET as
#     `extern "C" const unsigned char SYMBOL[]; extern "C" const unsigned long SYMBOL_size;`

find_program(HY_WASM_CXX NAMES clang++-14)
set(HY_WASM_SYSROOT /usr CACHE PATH "Root holding include/wasm32-wasi and lib/wasm32-wasi")
set(HY_WASM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake)

if(HY_WASM_CXX AND EXISTS ${HY_WASM_SYSROOT}/lib/wasm32-wasi/libc.a)
  set(HY_WASM_TOOLCHAIN_FOUND TRUE)
else()
  set(HY_WASM_TOOLCHAIN_FOUND FALSE)
endif()

function(hy_wasm_module name)
  cmake_parse_arguments(A "REACTOR" "" "SOURCES;FLAGS;DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.wasm)
  set(sources)
  foreach(s IN LISTS A_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  set(exec_model)
  if(A_REACTOR)
    set(exec_model -mexec-model=reactor)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${HY_WASM_CXX} --target=wasm32-wasi --sysroot=${HY_WASM_SYSROOT} -std=c++20 -O2
            -fno-exceptions ${exec_model} ${A_FLAGS} -o ${out} ${sources}
    DEPENDS ${sources} ${A_DEPENDS}
    COMMENT "Building WebAssembly module ${name}.wasm"
    VERBATIM)
  add_custom_target(${name}_wasm DEPENDS ${out})
  set(${name}_WASM ${out} PARENT_SCOPE)
endfunction()

function(hy_wasm_embed target symbol wasm_file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${wasm_file} -DOUT=${out} -DSYMBOL=${symbol} -P ${HY_WASM_EMBED_SCRIPT}
    DEPENDS ${wasm_file} ${HY_WASM_EMBED_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
