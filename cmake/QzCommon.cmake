# Project-wide build helpers: ccache, warnings, sanitizers.
find_program(QZ_CCACHE ccache)
if(QZ_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QZ_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_CCACHE})
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QZ_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# Our own code: warnings on. Dependencies come in as SYSTEM includes.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Register a gtest executable with ctest under a label.
function(qz_add_gtest target label)
  gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
