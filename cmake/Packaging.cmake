# The Debian package. `tools/dev package` runs `cpack` in a build tree and gets
# korvane_<version>_amd64.deb: everything the install rules put in place (binary, desktop
# entry, icons, man page) plus what only a package needs, added here: the AppStream entry for
# software centres, the copyright file and the changelog. The copyright file and the changelog
# are the Debian source package's own (debian/), so both packages carry the same; the Debian
# build installs them through debhelper instead (KORVANE_INSTALL_PACKAGE_DOCS=OFF).
include_guard(GLOBAL)
include(GNUInstallDirs)

# Who and where. The component id names the desktop entry and the AppStream file alike.
set(KORVANE_APP_ID io.github.korvane.Korvane)
set(KORVANE_MAINTAINER "Korvane team <team@korvane.invalid>")
set(KORVANE_HOMEPAGE https://github.com/korvane/korvane)
set(KORVANE_BUGTRACKER ${KORVANE_HOMEPAGE}/issues)
# The README's screenshots as software centres fetch them: from the release's tag.
set(KORVANE_SCREENSHOTS https://raw.githubusercontent.com/korvane/korvane/v${PROJECT_VERSION}/docs)
set(KORVANE_LICENSE_SPDX MIT)

set(korvane_data ${CMAKE_CURRENT_BINARY_DIR}/data)
configure_file(data/${KORVANE_APP_ID}.metainfo.xml.in ${korvane_data}/${KORVANE_APP_ID}.metainfo.xml @ONLY)
option(KORVANE_INSTALL_PACKAGE_DOCS "Install the copyright file and the changelog (debhelper does it in the Debian build)" ON)

# Debian keeps changelogs compressed, without a name or time stamp in the gzip header. Each
# release adds an entry on top of debian/changelog and of the metainfo's <releases>.
add_custom_command(
  OUTPUT ${korvane_data}/changelog.gz
  COMMAND sh -c "gzip -9n < \"$1\" > changelog.gz" gzip ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  WORKING_DIRECTORY ${korvane_data}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  VERBATIM)
add_custom_target(korvane_package_docs ALL DEPENDS ${korvane_data}/changelog.gz)

install(FILES ${korvane_data}/${KORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(KORVANE_INSTALL_PACKAGE_DOCS)
  install(FILES debian/copyright ${korvane_data}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane team")
set(CPACK_PACKAGE_CONTACT ${KORVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-gem puzzle in 640x480 with 256 colours")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Three gems fall in one column on a board of 20 by 20 cells. Three equal gems\n"
  "in a row, a column or a diagonal flash, score and vanish. The gems above them\n"
  "fall and the search repeats, so cascades pay. Nothing falls by itself and\n"
  "there is no timer.\n"
  "\n"
  "Korvane plays in a window scaled to the desktop, or headless from a script of\n"
  "keys that replays exactly. It keeps one saved game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Manual pages go into a package compressed: this runs on the staged tree before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStaging.cmake)
include(CPack)
