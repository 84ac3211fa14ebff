# Shared build settings and helpers for every KESTRA target.

add_library(kestra_options INTERFACE)
target_compile_options(kestra_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wimplicit-fallthrough -Wformat=2)
if(KESTRA_WERROR)
  target_compile_options(kestra_options INTERFACE -Werror)
endif()
target_include_directories(kestra_options INTERFACE ${PROJECT_SOURCE_DIR})

if(KESTRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KESTRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTRA_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage instrumentation everywhere, so the fuzzers see into the libraries.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kestra_library(NAME [DEPS ...]): a static library of every .cpp in the
# calling folder (private/ headers included), linked with the given deps.
function(kestra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/private/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_link_libraries(${name} PUBLIC kestra_options ${ARG_DEPS} ${ARG_SYSTEM})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kestra_options ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
endfunction()

# kestra_test_dir(NAME DEPS ...): one GoogleTest program of every *_test.cpp
# in the calling folder, each test registered with CTest.
function(kestra_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/own_settings_folder.cpp)
  target_link_libraries(${name} PRIVATE kestra_options ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KESTRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The user's own settings and pictures folders are never the tests':
  # every test program makes an empty settings folder of its own for itself
  # and the programs it starts (tests/support/own_settings_folder.cpp), and
  # screenshots go into the working folder unless a test says otherwise.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};KESTRA_BINARY_DIR=${PROJECT_BINARY_DIR};XDG_PICTURES_DIR=")
endfunction()

# kestra_fuzzer(NAME SOURCE DEPS ...): a libFuzzer target, plus a CTest entry
# that runs it for a bounded number of inputs over its seed corpus.
function(kestra_fuzzer name source)
  cmake_parse_arguments(ARG "" "RUNS" "DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE kestra_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(_work ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
                   $<TARGET_FILE:${name}> -runs=${ARG_RUNS} -max_len=4096
                   -seed=1 ${_work} ${_corpus})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
  file(MAKE_DIRECTORY ${_work})
endfunction()
