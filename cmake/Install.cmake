# Installing, in the usual layout under the prefix: the programs in bin/,
# the demo kit and the map kits in share/kestra/ (found by the programs from
# the prefix, platform/user_dirs.h), the manual pages in share/man/man1,
# the licences and data credits in share/doc/kestra, and the systemd user
# units in lib/systemd/user.  Also the Debian package (cpack -G DEB).

# Every program: installed in bin/ with its manual page, man/NAME.1.scd.
# A new program adds its name here.
set(KESTRA_PROGRAMS kestra rxbuffer statab ovlconv kconv22 kdecode pagersim kfeed kexport kwatch kitgen)

install(TARGETS ${KESTRA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS scripts/make-region-kit.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kestra-kit)
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestra/demo)
if(EXISTS ${PROJECT_SOURCE_DIR}/kits)
  install(DIRECTORY kits/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestra/kits)
endif()
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages, from scdoc's plain-text form to roff at build time, and
# compressed for installing (NAME.1 stays beside NAME.1.gz for the tests).
find_program(KESTRA_SCDOC scdoc REQUIRED)
set(_pages)
foreach(_name IN LISTS KESTRA_PROGRAMS ITEMS kestra-kit)
  set(_src ${PROJECT_SOURCE_DIR}/man/${_name}.1.scd)
  set(_out ${PROJECT_BINARY_DIR}/man/${_name}.1)
  add_custom_command(
    OUTPUT ${_out} ${_out}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" <\"$1\" >\"$2\" && gzip -9n -c \"$2\" >\"$2.gz\"" ${KESTRA_SCDOC} ${_src} ${_out}
    DEPENDS ${_src}
    COMMENT "Manual page ${_name}(1)"
    VERBATIM)
  list(APPEND _pages ${_out}.gz)
  install(FILES ${_out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_pages})

# The systemd user units name the installed programs, so they are written
# at install time, when the prefix is known (cmake --install --prefix, or
# the package's /usr under its staging folder).
foreach(_unit kestra-rxbuffer@.service kestra-kfeed@.service)
  install(CODE "
    set(KESTRA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/systemd/${_unit}.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/${_unit}\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/${_unit}\")")
endforeach()

# The Debian package: cpack -G DEB in a build tree.  Its run-time
# dependencies are found by dpkg-shlibdeps from the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestra)
set(CPACK_PACKAGE_VENDOR "The KESTRA developers")
set(CPACK_PACKAGE_CONTACT "The KESTRA developers <kestra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "seismicity monitor for the TAVO earthquake pager broadcast")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "seismicity monitor for the TAVO earthquake pager broadcast
 KESTRA receives fixed-column earthquake messages from a pager on a serial
 line, decodes them, keeps every event in a plain-text list data file and
 shows recent quakes on a 16-colour map with a list, an alarm and
 ground-motion estimates. kfeed puts today's public feeds (GeoJSON, QuakeML)
 on the line; kexport writes the list as CSV or GeoJSON.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The region kit script (kestra-kit) runs GMT and reads its shorelines.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gmt, gmt-gshhg-high, gmt-dcw, python3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
