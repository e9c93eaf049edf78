# Included before the install rules: `cmake --install` builds nothing by itself, and a tree
# where only the program was built (`tools/dev play` builds just that) lacks the icons and the
# compressed changelog the rules install. So an install that finds any of them missing builds
# them first. When they are there (always under `ninja install` and cpack, which build them
# before) it builds nothing, so no build ever runs inside another.
include_guard(GLOBAL)
set(korvane_install_needs ${CMAKE_CURRENT_BINARY_DIR}/data/changelog.gz)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND korvane_install_needs ${CMAKE_CURRENT_BINARY_DIR}/icons/korvane-${size}.png)
endforeach()
install(CODE "
  foreach(needed IN ITEMS ${korvane_install_needs})
    if(NOT EXISTS \"\${needed}\")
      message(STATUS \"Building the icons and the changelog first: \${needed} is missing\")
      execute_process(
        COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target korvane_icons korvane_package_docs
        RESULT_VARIABLE korvane_built)
      if(NOT korvane_built EQUAL 0)
        message(FATAL_ERROR \"cannot build the icons and the changelog in ${CMAKE_BINARY_DIR}\")
      endif()
      break()
    endif()
  endforeach()")
