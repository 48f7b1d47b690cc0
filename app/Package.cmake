# What `cmake --install` and the .deb put on a machine besides the program: desktop entry,
# AppStream metadata, theme icons, manual page, copyright file and changelog.
include(GNUInstallDirs)

# The names the package, its changelog and its AppStream metadata give to the outside world.
# The project has no domain of its own yet: these stay under the reserved example.org until it has.
set(ORVANE_MAINTAINER "The Orvane developers <orvane@example.org>")
set(ORVANE_HOMEPAGE "https://orvane.example.org")
set(ORVANE_APPSTREAM_ID org.example.orvane)

find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
set(data ${CMAKE_CURRENT_BINARY_DIR})

# Debian wants manual pages and changelogs compressed at the highest level, with no time stamp.
add_custom_command(OUTPUT ${data}/orvane.1.gz
  COMMAND sh -c "${SCDOC} < ${CMAKE_CURRENT_SOURCE_DIR}/man/orvane.1.scd > orvane.1"
  COMMAND ${GZIP} -9nf orvane.1
  DEPENDS man/orvane.1.scd
  WORKING_DIRECTORY ${data} VERBATIM)
configure_file(debian/changelog.in ${data}/changelog @ONLY)
add_custom_command(OUTPUT ${data}/changelog.gz
  COMMAND ${GZIP} -9nkf changelog
  DEPENDS ${data}/changelog
  WORKING_DIRECTORY ${data} VERBATIM)
configure_file(debian/copyright.in ${data}/copyright @ONLY)
configure_file(desktop/orvane.metainfo.xml.in ${data}/${ORVANE_APPSTREAM_ID}.metainfo.xml @ONLY)

# The theme icons are drawn by the same code that draws the window's icon.
add_executable(orvane_icons icons/MakeIcons.cpp)
target_link_libraries(orvane_icons PRIVATE orvane_ui)
add_custom_command(OUTPUT ${data}/icons.stamp
  COMMAND orvane_icons ${data}/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${data}/icons.stamp
  DEPENDS orvane_icons VERBATIM)

add_custom_target(orvane_data ALL DEPENDS ${data}/orvane.1.gz ${data}/changelog.gz ${data}/icons.stamp)

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/orvane)
install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES desktop/orvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/${ORVANE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${data}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${data}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data}/copyright ${data}/changelog.gz DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lending desk for numbered equipment units")
set(CPACK_PACKAGE_DESCRIPTION [=[
Orvane is a single-window desktop tool for a school's lending desk. It
hands numbered equipment units (laptops, cameras and the like) to students
and takes them back, served with a barcode scanner or the keyboard.

The equipment register is loaded from a workbook (.xlsx or .xls) by a
built-in reader; no office suite is needed. Every transaction is appended
to the history log hist.txt in the working directory, and the equipment
table, with the state of every unit, can be saved as a CSV file. The user
interface is in Japanese.]=])
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The program stripped, its debug symbols kept apart in the orvane-dbgsym package (a .ddeb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Library dependencies come from the binary itself; the platform plugin and a Japanese font
# are what the window needs besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk | fonts-ipafont-gothic")
include(CPack)
