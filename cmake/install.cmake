# `cmake --install` and the Debian package: the executable in bin, its scene files in
# share/vantor/scenes (where the executable looks for them, relative to its own folder, when
# --scenes is not given), the desktop entry in share/applications and the icon drawn at build time
# in share/icons/hicolor. The interface's fonts are the system's DejaVu Sans (the package depends on
# fonts-dejavu-core, which the renderer reads from /usr/share/fonts/truetype/dejavu).
include(GNUInstallDirs)

set(VANTOR_SCENES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/vantor/scenes)
# The installed scene folder as seen from the installed executable's folder.
file(RELATIVE_PATH vantor_installed_scenes /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${VANTOR_SCENES_INSTALL_DIR})
target_compile_definitions(vantor PRIVATE VANTOR_VERSION="${PROJECT_VERSION}"
                                          VANTOR_INSTALLED_SCENES="${vantor_installed_scenes}")

install(TARGETS vantor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenes/ DESTINATION ${VANTOR_SCENES_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/vantor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS VANTOR_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/vantor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# cpack -G DEB (from the build folder): a package for /usr whose dependencies are the libraries the
# executable links (dpkg-shlibdeps) and the font.
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR "Vantor Rescue developers")
set(CPACK_PACKAGE_CONTACT "Vantor Rescue developers <vantor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vantor Rescue: a superhero's ten rescue missions in a city")
set(CPACK_PACKAGE_DESCRIPTION "A single-player 3D action game: run, fly, kick, throw electric bolts and fire a laser through ten rescue missions against the clock.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VANTOR_HAVE_DESKTOP)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
endif()
include(CPack)
