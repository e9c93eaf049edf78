# The Windows program's extras, included by the top-level CMakeLists when cross-building for
# Windows: the tests that run under wine.

# The save layer's Windows half converts paths and error texts with the platform's helpers.
target_link_libraries(korvane_save PUBLIC korvane_platform)
# The program's own main, a console program's: SDL's WinMain wrapper is not wanted.
target_compile_definitions(korvane_sdl PUBLIC SDL_MAIN_HANDLED)

if(KORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
