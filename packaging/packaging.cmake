# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, and the Debian package CPack makes of it (`make deb`).

# The manual page carries the project's version, compressed as Debian wants it (gzip -n: no
# name or time in it, so every build gives the same bytes).
configure_file(docs/kelmori.1.in ${CMAKE_BINARY_DIR}/kelmori.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kelmori.1.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/kelmori.1 > ${CMAKE_BINARY_DIR}/kelmori.1.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/kelmori.1)

# The icon: the star as the demo draws it, at the sizes of the desktops' icon themes.
add_executable(kelmori-draw-icon tools/draw_icon.cpp)
target_link_libraries(kelmori-draw-icon PRIVATE kelmori_host)
set(kelmori_icon_sizes 48 256)
set(kelmori_icons)
foreach(size ${kelmori_icon_sizes})
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kelmori.png)
  add_custom_command(OUTPUT ${icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                     COMMAND kelmori-draw-icon ${icon} ${size}
                     DEPENDS kelmori-draw-icon)
  list(APPEND kelmori_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kelmori_install_files ALL DEPENDS ${CMAKE_BINARY_DIR}/kelmori.1.gz ${kelmori_icons})

install(TARGETS kelmori RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kelmori_video LIBRARY DESTINATION ${kelmori_libdir}/kelmori)
install(FILES ${CMAKE_BINARY_DIR}/kelmori.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/kelmori.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelmori)
# The page's site, built by the WebAssembly preset (`make web`): served from there as it is.
# Installed once built; `make deb` builds it first.
set(KELMORI_SITE "" CACHE PATH "The page's built site (build-web/site), installed under share/kelmori")
if(KELMORI_SITE)
  install(DIRECTORY ${KELMORI_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelmori OPTIONAL)
endif()

# Debian's package: kelmori_VERSION_amd64.deb, its dependencies worked out by dpkg-shlibdeps
# from the libraries the program and its module link, stripped, owned by root.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmori)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelmori maintainers <maintainers@users.noreply.c-seed-dde655f4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "minute-long audiovisual demo for an old PC")
# The long description, under the summary; CPack indents its lines.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Kelmori plays one fixed demo: a title, a wobbling blob, a turning star,\n"
       "a rotating wireframe cube and a closing screen with a square-wave tune.\n"
       "It plays in a window with sound or in a terminal, and records itself on\n"
       "virtual time into PNG frames and WAV, MP4, Matroska, WebM, AVI, an\n"
       "animated GIF or one picture. The package also holds the web page that\n"
       "plays it in a browser, under /usr/share/kelmori.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps those for programs in /usr/games that one plays.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Made from the default build, whatever its own prefix: the package installs under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The module is found by the program, not by the dynamic linker: its folder is no library path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${kelmori_libdir}/kelmori)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_FILE_NAME kelmori_${PROJECT_VERSION}_amd64)
# The changelog Debian asks of every package, compressed without name or time.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(kelmori_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelmori)
include(CPack)
