# The Windows program's extras, included by the top-level CMakeLists when cross-building for
# Windows: the tests that run under wine.

# The save layer's Windows half converts paths and error texts with the platform's helpers.
target_link_libraries(korvane_save PUBLIC korvane_platform)
# toml++ is headers only: Debian's own, seen through a folder of their own so that no other
# header of this machine reaches the cross build.
set(KORVANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KORVANE_HOST_HEADERS})
if(NOT EXISTS ${KORVANE_HOST_HEADERS}/toml++)
  file(CREATE_LINK /usr/include/toml++ ${KORVANE_HOST_HEADERS}/toml++ SYMBOLIC)
endif()
target_include_directories(korvane_platform SYSTEM PUBLIC ${KORVANE_HOST_HEADERS})
# The program's own main, a console program's: SDL's WinMain wrapper is not wanted.
target_compile_definitions(korvane_sdl PUBLIC SDL_MAIN_HANDLED)

if(KORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()

# The program's own Windows halves.
get_target_property(KORVANE_PROGRAM_SOURCES korvane SOURCES)
list(TRANSFORM KORVANE_PROGRAM_SOURCES REPLACE "scratch_folder\\.cpp$" "scratch_folder_windows.cpp")
set_target_properties(korvane PROPERTIES SOURCES "${KORVANE_PROGRAM_SOURCES}")
