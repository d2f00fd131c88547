# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, and the two Debian packages CPack makes of it
# (`make deb`): kelmori, the program with everything it needs without FFmpeg, and
# kelmori-video, the module that records video files, which alone needs FFmpeg's libraries.

# The release: its version is the project's; its date goes into the manual page, the
# changelog and the software centres' metadata.
set(KELMORI_RELEASE_DATE 2026-12-25)
execute_process(COMMAND date -u -R -d "${KELMORI_RELEASE_DATE}"
                OUTPUT_VARIABLE KELMORI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
# The AppStream id: the project's contact domain reversed, as AppStream wants it.
set(KELMORI_APPSTREAM_ID example.kelmori.kelmori)

# The manual page carries the project's version, compressed as Debian wants it (gzip -n: no
# name or time in it, so every build gives the same bytes).
configure_file(docs/kelmori.1.in ${CMAKE_BINARY_DIR}/kelmori.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kelmori.1.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/kelmori.1 > ${CMAKE_BINARY_DIR}/kelmori.1.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/kelmori.1)

# The icon: the star as the demo draws it (tools/draw_icon.cpp), at the sizes of the desktops'
# icon themes.
set(kelmori_icon_sizes 48 256)
set(kelmori_icons)
foreach(size ${kelmori_icon_sizes})
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kelmori.png)
  add_custom_command(OUTPUT ${icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                     COMMAND kelmori-draw-icon ${icon} ${size}
                     DEPENDS kelmori-draw-icon)
  list(APPEND kelmori_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT program)
endforeach()
add_custom_target(kelmori_install_files ALL DEPENDS ${CMAKE_BINARY_DIR}/kelmori.1.gz ${kelmori_icons})

# The shell completions, made from the program's table of options, where Debian's
# bash-completion and zsh look for them.
set(kelmori_completions ${CMAKE_BINARY_DIR}/completions/kelmori ${CMAKE_BINARY_DIR}/completions/_kelmori)
add_custom_command(OUTPUT ${kelmori_completions}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completions
                   COMMAND kelmori-tables options | ${Python3_EXECUTABLE}
                           ${CMAKE_SOURCE_DIR}/tools/make_completions.py ${kelmori_completions}
                   DEPENDS kelmori-tables ${CMAKE_SOURCE_DIR}/tools/make_completions.py
                   COMMENT "Making the shell completions from the table of options")
add_custom_target(kelmori_completions ALL DEPENDS ${kelmori_completions})
install(FILES ${CMAKE_BINARY_DIR}/completions/kelmori
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT program)
install(FILES ${CMAKE_BINARY_DIR}/completions/_kelmori
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT program)

# What software centres list: validated by tests/deb_check.sh with appstreamcli.
configure_file(packaging/kelmori.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${KELMORI_APPSTREAM_ID}.metainfo.xml @ONLY)

install(TARGETS kelmori RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS kelmori_video LIBRARY DESTINATION ${kelmori_libdir}/kelmori COMPONENT video)
install(FILES ${CMAKE_BINARY_DIR}/kelmori.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT program)
install(FILES docs/kelmori.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT program)
install(FILES ${CMAKE_BINARY_DIR}/${KELMORI_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
# Debian wants the copyright and the changelog in each package's own folder of doc/.
foreach(package program:kelmori video:kelmori-video)
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 component)
  list(GET package 1 name)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name}
          COMPONENT ${component})
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name}
          COMPONENT ${component})
endforeach()
# The page's site, built by the WebAssembly preset (`make web`): served from there as it is.
# Installed once built; `make deb` builds it first.
set(KELMORI_SITE "" CACHE PATH "The page's built site (build-web/site), installed under share/kelmori")
if(KELMORI_SITE)
  install(DIRECTORY ${KELMORI_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelmori OPTIONAL
          COMPONENT program)
endif()

# Debian's packages, kelmori_VERSION_ARCH.deb and kelmori-video_VERSION_ARCH.deb (ARCH is
# dpkg's own), their dependencies worked out by dpkg-shlibdeps from the libraries each links,
# stripped, owned by root. `make deb` packs them again with dpkg-deb for the same bytes on
# every run (packaging/reproducible_deb.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program video)
set(CPACK_PACKAGE_NAME kelmori)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelmori maintainers <maintainers@users.noreply.c-seed-dde655f4.example>")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kelmori)
set(CPACK_DEBIAN_VIDEO_PACKAGE_NAME kelmori-video)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "minute-long audiovisual demo for an old PC
Kelmori plays one fixed demo: a title, a wobbling blob, a turning star,
a rotating wireframe cube and a closing screen with a square-wave tune.
It plays in a window with sound or in a terminal, and records itself on
virtual time into PNG frames and WAV, an animated GIF or one picture;
kelmori-video adds MP4, Matroska, WebM and AVI. The package also holds the
web page that plays it in a browser, under /usr/share/kelmori.")
set(CPACK_COMPONENT_VIDEO_DESCRIPTION "video recording for Kelmori, the minute-long demo
This module lets kelmori record the demo into MP4 (H.264 and AAC),
Matroska, WebM and a lossless AVI, with FFmpeg's libraries. The program
loads it only to record a video file.")
# The program suggests the module strongly; the module is nothing without its own program.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "kelmori-video (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_VIDEO_PACKAGE_DEPENDS "kelmori (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps those for programs in /usr/games that one plays.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_VIDEO_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Made from the default build, whatever its own prefix: the packages install under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The module is found by the program, not by the dynamic linker: its folder is no library path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${kelmori_libdir}/kelmori)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The changelog Debian asks of every package, compressed without name or time.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(kelmori_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
include(CPack)
