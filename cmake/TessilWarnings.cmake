# Warnings are errors in our own code; third-party headers come in as system
# headers and are not affected.
function(tessil_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports false -Wrestrict overlaps inside std::string and false
  # -Warray-bounds reads inside std::vector's copies of short initializer lists
  # at -O3 (both fixed in GCC 13); the warnings are kept, only not fatal there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds)
  endif()
endfunction()
