# Helpers that give every folder the same shape: one static library from the
# folder's sources, a test program from its tests/ folder, benchmarks in bench/.

# Warnings apply to our own code only; Debian's headers are included as system
# headers through their imported targets.
add_library(nv_build_flags INTERFACE)
target_compile_options(nv_build_flags INTERFACE
  -Wall -Wextra -Werror
  # Image and map code must be bit-exact across builds.
  -ffp-contract=off)
target_include_directories(nv_build_flags INTERFACE ${PROJECT_SOURCE_DIR})

# Derives a target name from the folder: platform/kernel -> platform_kernel.
function(nv_folder_target out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Labels of a folder's tests: its top folder and its own name
# (platform/kernel -> platform;kernel).
function(nv_folder_labels out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(REMOVE_DUPLICATES parts)
  set(${out} ${parts} PARENT_SCOPE)
endfunction()

# nv_library(SOURCES a.cpp ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [INTERFACE])
# Defines the folder's library, named after the folder.
function(nv_library)
  cmake_parse_arguments(A "INTERFACE" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  nv_folder_target(name)
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE nv_build_flags ${A_PUBLIC_DEPS})
  else()
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC nv_build_flags ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# The precompiled header of the test programs, built once by a program of
# its own so that it has the test programs' flags (-fPIE included).
function(nv_test_pch)
  if(TARGET nv_test_pch)
    return()
  endif()
  set(main ${PROJECT_BINARY_DIR}/nv_test_pch_main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  add_executable(nv_test_pch EXCLUDE_FROM_ALL ${main})
  target_link_libraries(nv_test_pch PRIVATE nv_build_flags GTest::gtest GTest::gmock)
  target_compile_options(nv_test_pch PRIVATE -O0 -g1)
  target_precompile_headers(nv_test_pch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h> <chrono> <cstdint> <cstring> <filesystem> <functional> <memory>
    <string> <string_view> <thread> <vector>)
endfunction()

# nv_tests(SOURCES ... [DEPS ...] [LABELS ...] [SUFFIX name])
# The folder's test program, linked with the folder's library and the shared
# test main; every test is registered with CTest under the folder's labels.
# A folder with a second program (tests that need a library built on this
# one) names it with SUFFIX: <library>_<suffix>_tests.
function(nv_tests)
  cmake_parse_arguments(A "" "SUFFIX" "SOURCES;DEPS;LABELS" ${ARGN})
  nv_folder_target(lib)
  nv_folder_labels(labels)
  list(APPEND labels ${A_LABELS})
  if(A_SUFFIX)
    set(exe ${lib}_${A_SUFFIX}_tests)
  else()
    set(exe ${lib}_tests)
  endif()
  add_executable(${exe} ${A_SOURCES})
  target_link_libraries(${exe} PRIVATE ${lib} platform_testsupport ${A_DEPS} GTest::gtest GTest::gmock)
  # The code under test keeps its build's optimisation; the test programs
  # themselves need none, and at -O0 with line tables only they compile in a
  # third of the time (most of CI is compiling tests, three times over).
  target_compile_options(${exe} PRIVATE -O0 -g1)
  # One precompiled GoogleTest header serves every test program.
  nv_test_pch()
  target_precompile_headers(${exe} REUSE_FROM nv_test_pch)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Labels go on the folder: a label list does not survive test discovery.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${labels})
  foreach(label ${labels})
    set_property(GLOBAL APPEND PROPERTY NV_TEST_GROUP_${label} ${exe})
    set_property(GLOBAL APPEND PROPERTY NV_TEST_LABELS ${label})
  endforeach()
endfunction()

# A build target per test label (tests-kernel, tests-tsan, ...), so sanitizer
# builds compile only the tests they run.
function(nv_finish_test_groups)
  get_property(labels GLOBAL PROPERTY NV_TEST_LABELS)
  # The groups CI builds exist even before they hold tests.
  list(APPEND labels core platform tsan)
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    get_property(exes GLOBAL PROPERTY NV_TEST_GROUP_${label})
    if(exes)
      list(REMOVE_DUPLICATES exes)
    endif()
    add_custom_target(tests-${label} DEPENDS ${exes})
  endforeach()
endfunction()

# nv_benchmark(NAME name SOURCES ... DEPS ...)
function(nv_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE nv_build_flags ${A_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY NV_BENCHMARKS ${A_NAME})
endfunction()
