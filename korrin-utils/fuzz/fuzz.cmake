# libFuzzer target for the layout parser; needs clang.
option(HY_LAYOUT_FUZZ "Build the layout parser fuzz target (clang only)" OFF)
if(HY_LAYOUT_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(layout-fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz_layout_parser.cpp)
    target_link_libraries(layout-fuzz PRIVATE korrin_utils)
    target_compile_options(layout-fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(layout-fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    message(WARNING "HY_LAYOUT_FUZZ needs clang; the fuzz target is not built")
  endif()
endif()

# libFuzzer target for the session socket's decoder and conversions; needs
# clang. The library is built with the same sanitizers so that faults inside
# the conversions are caught where they happen.
option(HY_CONTRACT_FUZZ "Build the contract decoder fuzz target (clang only)" OFF)
if(HY_CONTRACT_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(contract-fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz_contract_decoder.cpp
      ${CMAKE_CURRENT_LIST_DIR}/fuzz_contract_payloads.cpp)
    target_include_directories(contract-fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(contract-fuzz PRIVATE korrin_utils)
    target_compile_options(contract-fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(contract-fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_compile_options(korrin_utils PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  else()
    message(WARNING "HY_CONTRACT_FUZZ needs clang; the fuzz target is not built")
  endif()
endif()
