# The Windows program's extras, included by the top-level CMakeLists when cross-building for
# Windows: the seams' Windows halves, the exe's icon and version, the zip and the installer,
# and the tests that run under wine.

# The save layer's Windows half converts paths and error texts with the files layer's helpers.
target_link_libraries(korvane_save PUBLIC korvane_files)
# toml++ is headers only: Debian's own, seen through a folder of their own so that no other
# header of this machine reaches the cross build.
set(KORVANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KORVANE_HOST_HEADERS})
if(NOT EXISTS ${KORVANE_HOST_HEADERS}/toml++)
  file(CREATE_LINK /usr/include/toml++ ${KORVANE_HOST_HEADERS}/toml++ SYMBOLIC)
endif()
target_include_directories(korvane_files SYSTEM PUBLIC ${KORVANE_HOST_HEADERS})
# The program's entry is SDL's WinMain (SDL2main), which calls the program's SDL_main with the
# command line in UTF-8; the host's own sources define no main for SDL's header to rename.
target_compile_definitions(korvane_sdl PUBLIC SDL_MAIN_HANDLED)
target_link_libraries(korvane PRIVATE SDL2::SDL2main)


# The exe writes PNGs (screenshots, icons) but never reads one, so it links the headless host
# against a libpng built without its reader (tools/windows-deps): whatever a fix missing from
# the archive's libpng mends in the reader, the packages ship none of it. The tests keep the
# full library, which they need to read golden images back.
set(KORVANE_PNG_WRITER ${KORVANE_WINDOWS_DEPS}/png-writer)
add_library(korvane_headless_shipped STATIC
  src/hosts/headless/key_script.cpp
  src/hosts/headless/headless_host.cpp
  src/hosts/headless/png_image.cpp)
target_include_directories(korvane_headless_shipped BEFORE PUBLIC ${KORVANE_PNG_WRITER}/include
  ${KORVANE_LAYER_ROOT}/korvane_headless)
target_link_libraries(korvane_headless_shipped PUBLIC korvane_files ${KORVANE_PNG_WRITER}/lib/libpng.a
  /usr/x86_64-w64-mingw32/lib/libz.a)
get_target_property(KORVANE_PROGRAM_LIBRARIES korvane LINK_LIBRARIES)
list(TRANSFORM KORVANE_PROGRAM_LIBRARIES REPLACE "^korvane_headless$" "korvane_headless_shipped")
set_target_properties(korvane PROPERTIES LINK_LIBRARIES "${KORVANE_PROGRAM_LIBRARIES}")

# ---- Two programs from the same objects: korvane.exe, a window program (the Windows
# subsystem: no console opens beside the game started from Explorer or the Start menu), and
# korvane.com, its console twin, which a command prompt finds first for "korvane" (PATHEXT
# lists .COM before .EXE), so --help, --headless and --describe print where they were typed.
# The program's objects are compiled once, its own Windows halves among them. ----
get_target_property(KORVANE_PROGRAM_SOURCES korvane SOURCES)
list(TRANSFORM KORVANE_PROGRAM_SOURCES REPLACE "scratch_folder\\.cpp$" "scratch_folder_windows.cpp")
get_target_property(KORVANE_PROGRAM_DEFINITIONS korvane COMPILE_DEFINITIONS)
add_library(korvane_program OBJECT ${KORVANE_PROGRAM_SOURCES})
target_include_directories(korvane_program PRIVATE src)
target_compile_definitions(korvane_program PRIVATE ${KORVANE_PROGRAM_DEFINITIONS})
target_link_libraries(korvane_program PUBLIC ${KORVANE_PROGRAM_LIBRARIES})
set_target_properties(korvane PROPERTIES SOURCES "" LINK_LIBRARIES korvane_program WIN32_EXECUTABLE TRUE)
add_executable(korvane_console)
target_link_libraries(korvane_console PRIVATE korvane_program)
set_target_properties(korvane_console PROPERTIES OUTPUT_NAME korvane SUFFIX .com)
# The link map, so a test can see which of libpng's objects the exe carries. Without the
# linker's clock in the header, two builds of one source give the same bytes.
target_link_options(korvane PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/korvane.map -Wl,--no-insert-timestamp)
target_link_options(korvane_console PRIVATE -Wl,--no-insert-timestamp)

# ---- The programs' icon and version information. The icon is the program's own drawing: a
# console build of the same objects without it draws the sizes, packed into one .ico. ----
enable_language(RC)
add_executable(korvane_icon_drawer)
target_link_libraries(korvane_icon_drawer PRIVATE korvane_program)
add_executable(korvane_icopack tools/icopack.cpp)

set(KORVANE_ICO ${CMAKE_BINARY_DIR}/icons/korvane.ico)
set(KORVANE_ICON_PNGS)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${CMAKE_BINARY_DIR}/icons/korvane-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
    COMMAND korvane_icon_drawer --icon ${png} --icon-size ${size}
    DEPENDS korvane_icon_drawer
    COMMENT "Drawing the ${size} px icon")
  list(APPEND KORVANE_ICON_PNGS ${png})
endforeach()
add_custom_command(OUTPUT ${KORVANE_ICO}
  COMMAND korvane_icopack ${KORVANE_ICO} ${KORVANE_ICON_PNGS}
  DEPENDS korvane_icopack ${KORVANE_ICON_PNGS}
  COMMENT "Packing the icon")
set(KORVANE_MANIFEST ${PROJECT_SOURCE_DIR}/data/windows/korvane.manifest)
add_custom_target(korvane_windows_icon DEPENDS ${KORVANE_ICO})
foreach(program korvane korvane_console)
  get_target_property(KORVANE_ORIGINAL_FILENAME ${program} OUTPUT_NAME)
  get_target_property(suffix ${program} SUFFIX)
  if(NOT KORVANE_ORIGINAL_FILENAME)
    set(KORVANE_ORIGINAL_FILENAME ${program})
  endif()
  if(NOT suffix)
    set(suffix .exe)
  endif()
  string(APPEND KORVANE_ORIGINAL_FILENAME ${suffix})
  set(rc ${CMAKE_BINARY_DIR}/${program}.rc)
  configure_file(data/windows/korvane.rc.in ${rc} @ONLY)
  target_sources(${program} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${KORVANE_ICO};${KORVANE_MANIFEST}")
  add_dependencies(${program} korvane_windows_icon)
endforeach()

# ---- The zip and the installer (tools/dev windows): both programs stripped, a README, the
# licences; SHA256SUMS beside them. windows-package.sh keeps the debug information in
# build/windows/debug and makes both packages reproducible (SOURCE_DATE_EPOCH). ----
set(KORVANE_PACKAGE_NAME korvane-${PROJECT_VERSION}-windows-x64)
set(KORVANE_ZIP ${CMAKE_BINARY_DIR}/${KORVANE_PACKAGE_NAME}.zip)
set(KORVANE_SETUP ${CMAKE_BINARY_DIR}/${KORVANE_PACKAGE_NAME}-setup.exe)
set(KORVANE_SUMS ${CMAKE_BINARY_DIR}/SHA256SUMS)
# Where releases are published, for both READMEs.
set(KORVANE_RELEASES https://github.com/korvane/korvane/releases)
configure_file(data/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY)
find_program(KORVANE_MAKENSIS makensis REQUIRED)
find_program(KORVANE_ZIP_TOOL zip REQUIRED)
set(KORVANE_LICENCES
  "SDL2.txt=${KORVANE_WINDOWS_DEPS}/share/licenses/SDL2/LICENSE.txt"
  "libpng.txt=${KORVANE_WINDOWS_DEPS}/share/licenses/libpng/LICENSE.txt"
  "zlib.txt=/usr/share/doc/libz-mingw-w64-dev/copyright"
  "tomlplusplus.txt=/usr/share/doc/libtomlplusplus-dev/copyright"
  "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-common/copyright"
  "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright")
set(KORVANE_PACK_COMMAND ${PROJECT_SOURCE_DIR}/cmake/windows-package.sh ${CMAKE_BINARY_DIR} ${KORVANE_PACKAGE_NAME}
  ${PROJECT_VERSION} $<TARGET_FILE:korvane> $<TARGET_FILE:korvane_console> ${CMAKE_BINARY_DIR}/README.txt ${KORVANE_ICO}
  ${PROJECT_SOURCE_DIR}/data/windows/korvane.nsi ${CMAKE_BINARY_DIR}/debug ${KORVANE_LICENCES})
add_custom_command(OUTPUT ${KORVANE_ZIP} ${KORVANE_SETUP} ${KORVANE_SUMS}
  COMMAND ${KORVANE_PACK_COMMAND}
  DEPENDS korvane korvane_console ${CMAKE_BINARY_DIR}/README.txt ${KORVANE_ICO}
          ${PROJECT_SOURCE_DIR}/data/windows/korvane.nsi ${PROJECT_SOURCE_DIR}/cmake/windows-package.sh
  COMMENT "Packing ${KORVANE_PACKAGE_NAME}.zip and its installer")
add_custom_target(korvane_windows_package DEPENDS ${KORVANE_ZIP} ${KORVANE_SETUP} ${KORVANE_SUMS})

if(KORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
