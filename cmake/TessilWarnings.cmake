# Warnings are errors in our own code; third-party headers come in as system
# headers and are not affected.
function(tessil_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # At -O3 GCC 12 reports false overlaps and out-of-bounds reads and writes
  # inside the standard library's inlined copies and compares (std::string,
  # std::vector, std::equal); GCC 13 no longer does. The warnings are kept,
  # only not fatal there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                             -Wno-error=stringop-overread
                                             -Wno-error=stringop-overflow)
  endif()
endfunction()
