# Shared helpers for every component.

set(HY_WARNINGS -Wall -Wextra)

# hy_library(NAME SOURCES ... [DEPS ...]) : a static library of one component,
# with its include/ folder (or src/ when there is none) public.
function(hy_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HY_WARNINGS})
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# hy_program(NAME SOURCES ... [DEPS ...]) : a program, landing in build/bin.
function(hy_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HY_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
endfunction()

# hy_tests(NAME SOURCES ... [DEPS ...]) : one GoogleTest program, each test
# registered with ctest. Discovery runs at test time so a build never runs
# test binaries.
function(hy_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    HY_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    HY_TESTDATA_DIR="${HY_TESTDATA_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# hy_component(NAME [DEPS ...] [TEST_DEPS ...]) : a component whose library is
# every .cpp under src/ and whose test program is every .cpp under tests/.
# Several people add files to the same component at once, so nobody edits a
# source list.
function(hy_component name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE lib_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(lib_sources)
    hy_library(${name} SOURCES ${lib_sources} DEPS ${A_DEPS})
    set(test_deps ${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    set(test_deps ${name})
  endif()
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    hy_tests(${name}_tests SOURCES ${test_sources} DEPS ${test_deps} ${A_TEST_DEPS})
  endif()
endfunction()
