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

# The AddressSanitizer tree compiles without optimisation: at -O1 its instrumentation doubles the
# compile time (the form's generated set-up function alone took 170 s), and what Camlink and the viewer
# compute runs quickly enough unoptimised. Cloudops and Palletscan, whose Eigen and PCL loops are
# several times slower unoptimised, compile at -O1 there (their folders say so), as everything does in
# the ThreadSanitizer tree but the viewer. Camlink's and the viewer's test programs compile their own
# sources at -O0 in every tree.
if(QZ_SANITIZE)
  add_compile_options(-O0)
elseif(QZ_TSAN)
  add_compile_options(-O1)
endif()
# qz_tests_without_ubsan(<target>): a test program whose own sources (PCL, Eigen and OpenCV reference
# computations) compile under AddressSanitizer only, without UBSan's checks, which take a third of
# their compile time; the libraries they test keep both.
function(qz_tests_without_ubsan target)
  if(QZ_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()
# qz_point_cloud_optimised(): the calling folder's targets at -O1 in the AddressSanitizer tree.
macro(qz_point_cloud_optimised)
  if(QZ_SANITIZE)
    add_compile_options(-O1)
  endif()
endmacro()
if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # One shared sanitizer runtime for the programs and the shared libraries (which then link with
    # --no-undefined), found through the run path. QZ_ASAN_RUNTIME is what a program that is not
    # instrumented (Python's ctypes) preloads to load an instrumented library.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE QZ_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(QZ_ASAN_RUNTIME_DIR ${QZ_ASAN_RUNTIME} DIRECTORY)
    add_link_options(-shared-libsan -Wl,-rpath,${QZ_ASAN_RUNTIME_DIR})
    # The indirect-call type check (clang only) exports a type record of every function type a library
    # calls through a pointer, which would change what the libraries export.
    add_compile_options(-fno-sanitize=function)
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE QZ_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    # GCC's -O1 flow analysis under the sanitizers reports uninitialised reads in the standard library
    # that do not happen (std::function inside std::regex).
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(QZ_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
# The leak checker's suppressions (libraries we call that keep what they allocate until exit), for the
# programs of the instrumented tree.
set(QZ_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp)

# Each target's sources compile in batches of a few per translation unit (the shared headers are
# parsed and their templates instantiated once a batch): names at file scope must be unique across
# a target's sources. -DQZ_UNITY=OFF compiles one source at a time.
option(QZ_UNITY "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${QZ_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# The test programs' own sources compile without optimisation: the code under test is the libraries'
# objects, built as the tree says. qz_test_sources_unoptimised(<regex>): the programs of the calling
# folder whose names match, wherever in the folder they are added.
function(qz_unoptimised_programs pattern)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "${pattern}")
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endforeach()
endfunction()
macro(qz_test_sources_unoptimised pattern)
  cmake_language(DEFER CALL qz_unoptimised_programs "${pattern}")
endmacro()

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
# In a batched build every source is an included file, where GCC takes a type of an unnamed namespace
# used by a type at file scope for a header's fault (-Wsubobject-linkage).
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QZ_WERROR}>:-Werror>
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${QZ_UNITY}>>:-Wno-subobject-linkage>)
endfunction()

# A precompiled header for a target's sources; -fpch-preprocess lets the compiler cache see it.
function(qz_precompile_headers target header)
  target_precompile_headers(${target} PRIVATE ${header})
  if(QZ_CCACHE)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    # clang stamps a header's modification time into the precompiled header: a fresh clone's
    # headers then make a new one, and every source using it misses the cache.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
  endif()
endfunction()


# gtest programs list their cases when ctest starts, not at build time: the build runs none of them, and
# their sanitizer settings are those of the test run.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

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
