# Run by cpack on the staged tree before it is packed (CPACK_PRE_BUILD_SCRIPTS), for what
# Debian asks of a package beyond the install rules: manual pages compressed with gzip -9n (no
# name or time in the header), and programs without the .comment and .note sections that a
# plain strip leaves.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

function(korvane_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result}")
  endif()
endfunction()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/*/share/man/man*/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  korvane_run(gzip -9nf "${page}")
endforeach()

file(GLOB programs LIST_DIRECTORIES false "${root}/*/bin/*" "${root}/*/games/*")
foreach(program IN LISTS programs)
  korvane_run(strip --remove-section=.comment --remove-section=.note "${program}")
endforeach()
