# Warnings are errors in our own code; third-party headers come in as system
# headers and are not affected.
function(tessil_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
