# Project-wide build helpers: compiler cache, warnings, sanitizers, precompiled headers, test registration.

option(QZ_WERROR "Treat warnings in our own code as errors" OFF)

# The compiler cache keys on paths relative to the tree's top, so that a clone in another folder (CI's)
# reuses what a working tree compiled: absolute paths under the top are rewritten, the working
# directory is not hashed, and the top is mapped out of debug information and __FILE__. The
# precompiled headers hit only with the sloppiness ccache's manual asks for; their .gch files are
# new at every build, hence the include-file time stamps are not checked either.
find_program(QZ_CCACHE ccache)
if(QZ_CCACHE)
  set(QZ_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${QZ_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QZ_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_CCACHE_LAUNCHER})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

# Line tables only (-g1): what backtraces and sanitizer reports need, at a ninth of the object size of
# -g, with faster compiles and links. scripts/build.sh builds every tree so.
option(QZ_LINE_TABLES "Debug information as line tables only" OFF)
if(QZ_LINE_TABLES)
  add_compile_options(-g1)
endif()
# lld links the test programs (each holds Camlink's objects) in under half of ld.bfd's time.
find_program(QZ_LLD ld.lld)
if(QZ_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QZ_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# The emulator and the tests' helper scripts run on the system's Python 3 (the one scripts/packages.txt
# installs, with its modules), not on whatever interpreter or wrapper comes first on the PATH. Tests
# that start "python3" find it first.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python 3 of the tests")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
get_filename_component(QZ_PYTHON3_DIR ${Python3_EXECUTABLE} DIRECTORY)
set(QZ_TEST_PATH "PATH=path_list_prepend:${QZ_PYTHON3_DIR}")

# Our own code: warnings on (errors with QZ_WERROR). Dependencies come in as SYSTEM includes.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QZ_WERROR}>:-Werror>)
endfunction()

# A precompiled header for a target's sources; -fpch-preprocess lets the compiler cache see it.
function(qz_precompile_headers target header)
  target_precompile_headers(${target} PRIVATE ${header})
  if(QZ_CCACHE)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endfunction()

# Compiles a target's sources in batches of a few per translation unit: the PCL- and Eigen-heavy
# sources spend most of their time instantiating the same templates, which a batch does once.
# Names at file scope must then be unique across the target's sources.
function(qz_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# qz_add_gtest(<target> <label> [<property> <value>...])
# Registers a gtest program with ctest under a label, one entry per test case (each case in a process
# of its own), with the given test properties.
function(qz_add_gtest target label)
  gtest_discover_tests(${target} PROPERTIES LABELS ${label} ENVIRONMENT_MODIFICATION ${QZ_TEST_PATH} ${ARGN}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qz_add_gtest_program(<target> <label> [SHARDS n] [COST c] [ALONE filter...] [PROPERTIES ...])
# Registers a gtest program whose cases may share one process: one ctest entry runs them all, or with
# SHARDS n the cases are dealt out to n entries (gtest's sharding) that ctest can run side by side.
# Each ALONE filter (a --gtest_filter pattern) gets an entry of its own and is left out of the others.
# COST tells ctest to start these entries early (it has no timings in a fresh tree).
function(qz_add_gtest_program target label)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "ALONE;PROPERTIES" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(properties LABELS ${label} ENVIRONMENT_MODIFICATION ${QZ_TEST_PATH} ${ARG_PROPERTIES})
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  set(rest "*")
  if(ARG_ALONE)
    list(JOIN ARG_ALONE ":" alone)
    set(rest "*-${alone}")
    foreach(filter ${ARG_ALONE})
      string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" name "${filter}")
      add_test(NAME ${target}.${name} COMMAND ${target} --gtest_filter=${filter})
      set_tests_properties(${target}.${name} PROPERTIES ${properties})
    endforeach()
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_filter=${rest} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ${properties})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    set(name ${target}.shard${number}of${ARG_SHARDS})
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${rest} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ${properties})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard})
  endforeach()
endfunction()
