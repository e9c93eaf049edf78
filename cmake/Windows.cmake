# The Windows program's extras, included by the top-level CMakeLists when cross-building for
# Windows: the seams' Windows halves, the exe's icon and version, the zip and the installer,
# and the tests that run under wine.

# The save layer's Windows half converts paths and error texts with the files layer's helpers.
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/files ${KORVANE_LAYER_ROOT}/korvane_save/files SYMBOLIC)
target_link_libraries(korvane_save PUBLIC korvane_files)
# toml++ is headers only: Debian's own, seen through a folder of their own so that no other
# header of this machine reaches the cross build.
set(KORVANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KORVANE_HOST_HEADERS})
if(NOT EXISTS ${KORVANE_HOST_HEADERS}/toml++)
  file(CREATE_LINK /usr/include/toml++ ${KORVANE_HOST_HEADERS}/toml++ SYMBOLIC)
endif()
target_include_directories(korvane_files SYSTEM PUBLIC ${KORVANE_HOST_HEADERS})
# The program's own main, a console program's: SDL's WinMain wrapper is not wanted.
target_compile_definitions(korvane_sdl PUBLIC SDL_MAIN_HANDLED)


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
# The link map, so a test can see which of libpng's objects the exe carries.
target_link_options(korvane PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/korvane.map)

# The program's own Windows halves.
get_target_property(KORVANE_PROGRAM_SOURCES korvane SOURCES)
list(TRANSFORM KORVANE_PROGRAM_SOURCES REPLACE "scratch_folder\\.cpp$" "scratch_folder_windows.cpp")
set_target_properties(korvane PROPERTIES SOURCES "${KORVANE_PROGRAM_SOURCES}")

# ---- The exe's icon and version information. The icon is the program's own drawing: a first
# build of the same program without it draws the sizes, which are packed into one .ico. ----
enable_language(RC)
get_target_property(KORVANE_PROGRAM_LIBRARIES korvane LINK_LIBRARIES)
get_target_property(KORVANE_PROGRAM_DEFINITIONS korvane COMPILE_DEFINITIONS)
add_executable(korvane_icon_drawer ${KORVANE_PROGRAM_SOURCES})
target_include_directories(korvane_icon_drawer PRIVATE src)
target_link_libraries(korvane_icon_drawer PRIVATE ${KORVANE_PROGRAM_LIBRARIES})
target_compile_definitions(korvane_icon_drawer PRIVATE ${KORVANE_PROGRAM_DEFINITIONS})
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
configure_file(data/windows/korvane.rc.in ${CMAKE_BINARY_DIR}/korvane.rc @ONLY)
target_sources(korvane PRIVATE ${CMAKE_BINARY_DIR}/korvane.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/korvane.rc PROPERTIES OBJECT_DEPENDS "${KORVANE_ICO};${KORVANE_MANIFEST}")
add_custom_target(korvane_windows_icon DEPENDS ${KORVANE_ICO})
add_dependencies(korvane korvane_windows_icon)

# ---- The zip and the installer (tools/dev windows): the exe, a README, the licences ----
set(KORVANE_PACKAGE_NAME korvane-${PROJECT_VERSION}-windows-x64)
set(KORVANE_STAGE ${CMAKE_BINARY_DIR}/stage/${KORVANE_PACKAGE_NAME})
set(KORVANE_ZIP ${CMAKE_BINARY_DIR}/${KORVANE_PACKAGE_NAME}.zip)
set(KORVANE_SETUP ${CMAKE_BINARY_DIR}/${KORVANE_PACKAGE_NAME}-setup.exe)
configure_file(data/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY)
find_program(KORVANE_MAKENSIS makensis)
set(KORVANE_LICENCES
  "SDL2.txt=${KORVANE_WINDOWS_DEPS}/share/licenses/SDL2/LICENSE.txt"
  "libpng.txt=${KORVANE_WINDOWS_DEPS}/share/licenses/libpng/LICENSE.txt"
  "zlib.txt=/usr/share/doc/libz-mingw-w64-dev/copyright"
  "tomlplusplus.txt=/usr/share/doc/libtomlplusplus-dev/copyright"
  "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-common/copyright"
  "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright")
set(KORVANE_LICENCE_COPIES)
foreach(entry IN LISTS KORVANE_LICENCES)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 from)
  list(APPEND KORVANE_LICENCE_COPIES COMMAND ${CMAKE_COMMAND} -E copy ${from} ${KORVANE_STAGE}/licenses/${name})
endforeach()
add_custom_command(OUTPUT ${KORVANE_ZIP} ${KORVANE_SETUP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVANE_STAGE} ${KORVANE_ZIP} ${KORVANE_SETUP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVANE_STAGE}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvane> ${CMAKE_BINARY_DIR}/README.txt ${KORVANE_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/debian/copyright ${KORVANE_STAGE}/LICENSE.txt
  ${KORVANE_LICENCE_COPIES}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/stage
          ${CMAKE_COMMAND} -E tar cf ${KORVANE_ZIP} --format=zip ${KORVANE_PACKAGE_NAME}
  # The installer's own icon is the exe's; it is not part of the zip.
  COMMAND ${CMAKE_COMMAND} -E copy ${KORVANE_ICO} ${KORVANE_STAGE}/korvane.ico
  COMMAND ${KORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${KORVANE_STAGE} -DOUTFILE=${KORVANE_SETUP}
          ${PROJECT_SOURCE_DIR}/data/windows/korvane.nsi
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KORVANE_STAGE}/korvane.ico
  DEPENDS korvane ${CMAKE_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/data/windows/korvane.nsi
  COMMENT "Packing ${KORVANE_PACKAGE_NAME}.zip and its installer")
add_custom_target(korvane_windows_package DEPENDS ${KORVANE_ZIP} ${KORVANE_SETUP})

if(KORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
