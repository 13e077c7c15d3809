# Installation and the Debian package.
#
# `cmake --install BUILD [--prefix DIR]` (DESTDIR honoured; the default prefix /usr/local) puts
# the programs in bin/, and below share/ the desktop entry, the program icon for the icon theme,
# the AppStream metadata and the manual pages. `cpack -G DEB` in the build tree packs the same
# files for /usr, its dependencies computed from the binaries.
include(GNUInstallDirs)

# The one application id: the desktop entry's and the metadata's file names, the icon name, and
# the desktop file name the program reports to the desktop.
set(RONDELAY_APP_ID io.github.rondelay.Rondelay)
# The release of the installed files and of the package: the project's one version.
set(RONDELAY_RELEASE ${PROJECT_VERSION})
set(RONDELAY_RELEASE_DATE 2026-12-22)
set(RONDELAY_CHANGELOG_DATE "Tue, 22 Dec 2026 12:00:00 +0000")  # the same day, as Debian writes it

set(rondelay_desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
set(rondelay_man_dir ${PROJECT_SOURCE_DIR}/resources/man)

# Manual pages and the changelog are installed compressed, as Debian has them; the copyright
# file is the licence, plain.
find_program(RONDELAY_GZIP gzip REQUIRED)
set(rondelay_doc_build ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/resources/packaging/changelog.in ${rondelay_doc_build}/changelog @ONLY)
set(rondelay_compressed ${rondelay_doc_build}/changelog.gz)
foreach(page rondelay rondelay-render)
  list(APPEND rondelay_compressed ${rondelay_doc_build}/${page}.1.gz)
  add_custom_command(OUTPUT ${rondelay_doc_build}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${rondelay_man_dir}/${page}.1 ${rondelay_doc_build}/${page}.1
    COMMAND ${RONDELAY_GZIP} -9 -n -f ${rondelay_doc_build}/${page}.1
    DEPENDS ${rondelay_man_dir}/${page}.1 VERBATIM)
endforeach()
add_custom_command(OUTPUT ${rondelay_doc_build}/changelog.gz
  COMMAND ${RONDELAY_GZIP} -9 -n -k -f ${rondelay_doc_build}/changelog
  DEPENDS ${rondelay_doc_build}/changelog VERBATIM)
add_custom_target(rondelay_compressed_docs ALL DEPENDS ${rondelay_compressed})
install(FILES ${rondelay_doc_build}/rondelay-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/packaging/copyright ${rondelay_doc_build}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rondelay)

# The desktop program is built with both the Qt front end and the audio device.
if(RONDELAY_GUI AND RONDELAY_AUDIO)
  set(RONDELAY_DESKTOP_PROGRAM ON)
else()
  set(RONDELAY_DESKTOP_PROGRAM OFF)
endif()
if(RONDELAY_DESKTOP_PROGRAM)
  configure_file(${rondelay_desktop_dir}/${RONDELAY_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/${RONDELAY_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${rondelay_desktop_dir}/${RONDELAY_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_BINARY_DIR}/${RONDELAY_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Drawn at build time by resources/icons/make_images.cpp, laid out as the theme wants them.
  install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${rondelay_doc_build}/rondelay.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The guide Help > Contents shows (built into the program), for reading without it too.
  install(FILES ${PROJECT_SOURCE_DIR}/resources/guide/guide.html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rondelay)
endif()

# The programs are made in folders read after this file, so their rule waits for the end of the
# top-level list.
function(rondelay_install_programs)
  foreach(program rondelay rondelay-render)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL rondelay_install_programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rondelay)
set(CPACK_PACKAGE_VERSION ${RONDELAY_RELEASE})
set(CPACK_PACKAGE_VENDOR "The Rondelay developers")
set(CPACK_PACKAGE_CONTACT "The Rondelay developers <rondelay@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/rondelay/rondelay)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop player for MOD tracker music modules")
# Debian wants the lines of the long description below 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Rondelay plays tracker music modules in the MOD format: 15- and 31-sample
modules with 4, 6 or 8 channels. A software mixer renders them through the
sound card at 11025 to 44100 frames per second, 8 or 16 bits, mono or
stereo, with a feedback echo, phased audio, a nonlinear mode and treble,
bass, reverb and chorus controls. It shows an oscilloscope per channel, a
spectrum analyser, the sample list and a play list.
.
rondelay-render renders a module into a WAV file, reports its facts and
duration, or plays it from the terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL and libarchive are opened at run time, so the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libarchive13")
# Qt's own X11 plug-in comes with its libraries; a Wayland session runs natively with this one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
