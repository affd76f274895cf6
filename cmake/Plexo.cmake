# Helpers shared by every folder's CMakeLists.txt.
#
# plexo_folder([PUBLIC_DEPS <targets...>] [DEPS <targets...>] [TEST_DEPS <targets...>])
#   Builds every *.cpp of the current folder into one library named after the folder path
#   (platform/com -> platform_com). PUBLIC_DEPS are the libraries its public headers include;
#   DEPS are used by its sources only. scripts/check-layers reads these lists and fails on an
#   #include that they do not allow. Builds every tests/*.cpp into <name>_tests linked with
#   GoogleTest, registers it with ctest as one test, and builds every fuzz/*.cpp into a libFuzzer
#   target when PLEXO_FUZZ is on. New files are picked up without editing the CMakeLists.
function(plexo_folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;DEPS;TEST_DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  set(PLEXO_TARGET ${name} PARENT_SCOPE)

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} Threads::Threads)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(TARGET plexo_lib_pch)
      target_precompile_headers(${name} REUSE_FROM plexo_lib_pch)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests AND PLEXO_TESTS AND NOT PLEXO_FUZZ)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} plexo_test_main)
    if(TARGET plexo_test_pch)
      target_precompile_headers(${name}_tests REUSE_FROM plexo_test_pch)
    endif()
    target_compile_definitions(${name}_tests PRIVATE
      PLEXO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      PLEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PLEXO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # One ctest test per executable: a process per test case costs a sanitizer start-up each
    # (about four fifths of the whole test run). Run one case with --gtest_filter.
    add_test(NAME ${name} COMMAND ${name}_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  if(fuzzers AND PLEXO_FUZZ)
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      add_executable(fuzz_${fname} ${f})
      target_link_libraries(fuzz_${fname} PRIVATE ${name} -fsanitize=fuzzer)
    endforeach()
  endif()
endfunction()

# plexo_test_main()
#   The main that every test executable links: it puts the process in test mode itself, so a
#   test executable behaves the same run by ctest or by hand.
function(plexo_test_main)
  add_library(plexo_test_main STATIC ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(plexo_test_main PUBLIC GTest::gtest GTest::gmock Threads::Threads)
endfunction()

# The standard headers that most sources of the tree include: parsed once per build into a
# precompiled header instead of once per source.
set(PLEXO_STD_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable>
    <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional>
    <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <thread>
    <unordered_map> <utility> <vector>)

# plexo_lib_pch()
#   The libraries' precompiled header: the standard headers above, made once by an empty
#   library that defines no macros of its own and reused by every folder's library (position-
#   independent code like them; the test executables have their own, below).
function(plexo_lib_pch)
  add_library(plexo_lib_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_precompile_headers(plexo_lib_pch PRIVATE ${PLEXO_STD_PCH_HEADERS})
endfunction()

# plexo_test_pch()
#   GoogleTest's headers are the heaviest part of every test source. They are precompiled once
#   for the whole build, with the standard headers above, by an empty test executable defining
#   no macros of its own, and every test executable reuses that header: the compiler accepts it
#   beside macros it never saw (the folders' test-data paths), not beside ones defined
#   differently.
function(plexo_test_pch)
  add_executable(plexo_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(plexo_test_pch PRIVATE Threads::Threads GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_precompile_headers(plexo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                            ${PLEXO_STD_PCH_HEADERS})
endfunction()

# plexo_embed_resources(<target> TYPE <type> RESOURCES <id> <file> [<id> <file>...])
#   Compiles files into <target> as resources of the given type, found at run time through
#   the resource table of platform/sys (FindResource by module, type and numeric id).
function(plexo_embed_resources target)
  cmake_parse_arguments(ARG "" "TYPE;MODULE" "RESOURCES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake)
  set(files "")
  set(pairs "")
  list(LENGTH ARG_RESOURCES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_RESOURCES ${i} id)
    list(GET ARG_RESOURCES ${j} file)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND files ${file})
    list(APPEND pairs "${id}=${file}")
  endforeach()
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DTYPE=${ARG_TYPE} -DMODULE=${ARG_MODULE}
            "-DPAIRS=${pairs_arg}" -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Embedding ${ARG_TYPE} resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# plexo_module_version(<target>)
#   Gives the target the project's version as the file version of the modules it builds:
#   PLEXO_VERSION_MAJOR/MINOR/PATCH/TWEAK and the text PLEXO_MODULE_VERSION (u"a,b,c,d").
function(plexo_module_version target)
  set(tweak ${PROJECT_VERSION_TWEAK})
  if(NOT tweak)
    set(tweak 0)
  endif()
  target_compile_definitions(${target} PRIVATE
    PLEXO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} PLEXO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    PLEXO_VERSION_PATCH=${PROJECT_VERSION_PATCH} PLEXO_VERSION_TWEAK=${tweak}
    "PLEXO_MODULE_VERSION=u\"${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}\"")
endfunction()
