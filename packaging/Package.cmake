# What a desktop system gets besides the program: the desktop entry, the icon at the
# usual sizes, the AppStream metainfo, the manual page and the copyright; and the
# Debian package made from all of it (scripts/package).

set(REVEAL_APP_ID "io.github.revealpicture.Reveal" CACHE STRING "Reverse-DNS application id (desktop entry, metainfo)")
set(REVEAL_HOMEPAGE "https://github.com/revealpicture/reveal" CACHE STRING "Project home, named in the metainfo and the package")
set(REVEAL_HOMEPAGE_RAW "https://raw.githubusercontent.com/revealpicture/reveal/main" CACHE STRING "Where the home serves the repository's files (the screenshot)")
set(REVEAL_CONTACT "revealpicture@users.noreply.github.com" CACHE STRING "Maintainer's address")

set(package_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_dir})

# The icon, painted at each size from the one artwork.
add_executable(paint_icon tools/paint_icon.cpp)
target_link_libraries(paint_icon PRIVATE PNG::PNG)
set(icon_files)
foreach(size 16 32 48 64 128 256)
  set(icon ${package_dir}/icons/${size}/reveal.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}/icons/${size}
    COMMAND paint_icon ${size} ${icon}
    DEPENDS paint_icon VERBATIM)
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual page and changelog, compressed without a time stamp so that builds repeat.
configure_file(packaging/reveal.1 ${package_dir}/reveal.1.in @ONLY)
# Its CONTROLS section from the one list of controls (app/Controls.cpp).
add_custom_command(OUTPUT ${package_dir}/reveal.1
  COMMAND controls_doc man ${package_dir}/reveal.1.in ${package_dir}/reveal.1
  DEPENDS controls_doc ${package_dir}/reveal.1.in VERBATIM)
configure_file(packaging/changelog ${package_dir}/changelog.Debian @ONLY)
configure_file(packaging/copyright ${package_dir}/copyright @ONLY)
configure_file(packaging/metainfo.xml.in ${package_dir}/${REVEAL_APP_ID}.metainfo.xml @ONLY)
foreach(doc reveal.1 changelog.Debian)
  add_custom_command(OUTPUT ${package_dir}/${doc}.gz
    COMMAND gzip -9nc ${package_dir}/${doc} > ${package_dir}/${doc}.gz
    DEPENDS ${package_dir}/${doc} VERBATIM)
endforeach()
add_custom_target(desktop_files ALL DEPENDS ${icon_files} ${package_dir}/reveal.1.gz ${package_dir}/changelog.Debian.gz)

install(FILES resources/reveal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${REVEAL_APP_ID}.desktop)
install(FILES ${package_dir}/${REVEAL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_dir}/reveal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_dir}/copyright ${package_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: dependencies are worked out from the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reveal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The reveal developers <${REVEAL_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see a second picture through a soft brush that follows the pointer")
# CPack puts the summary first and indents every line of this; an empty line
# becomes the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window shows a picture; a soft oval brush follows the mouse pointer, and
under it a second picture of the same size shows through, fading back a
moment after the pointer moves on.

Give it two JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL files (before and
after a retouch, then and now, day and night), or run it without any to see
the lakeside built into it.
Photos are turned upright from their Exif orientation, and pictures larger
than the screen are scaled down together.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${REVEAL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
