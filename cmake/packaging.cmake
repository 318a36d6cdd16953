# Install rules and the Debian package.
#
# `cmake --install build --prefix DIR` lays the programs into DIR/bin and
# their files into DIR/share/vm8kp (skins/, translations/), where an
# installed program finds them from its own directory (src/ui/window/data_dirs.h);
# the folder names are therefore fixed here rather than taken from
# GNUInstallDirs. `cpack -G DEB` in the build tree makes the Debian package
# of the same layout under /usr, with a launcher entry and its icon.

# The window's icon, built into the program; the launcher's is installed below.
target_sources(vm8kp PRIVATE data/icons/icons.qrc)

set(VM8KP_INSTALL_TARGETS vm8kp)
foreach(target vm8kp-cli kr21-sim)
  if(TARGET ${target})
    list(APPEND VM8KP_INSTALL_TARGETS ${target})
  endif()
endforeach()
install(TARGETS ${VM8KP_INSTALL_TARGETS} RUNTIME DESTINATION bin)

# The .qm files that the translations' build leaves beside the program (in
# the build folder or its "translations"), as many as there are by install
# time (none is fine); the program in the build tree finds them there too.
if(WIN32)
  # A Windows folder keeps everything beside the program.
  install(FILES ${SKIN_FILES} DESTINATION bin)
  install(FILES data/factory.conf DESTINATION bin)
  set(VM8KP_TRANSLATIONS_DESTINATION bin/translations)
else()
  install(FILES ${SKIN_FILES} DESTINATION share/vm8kp/skins)
  install(FILES data/factory.conf DESTINATION share/vm8kp)
  set(VM8KP_TRANSLATIONS_DESTINATION share/vm8kp/translations)
endif()
install(CODE "
  file(GLOB _vm8kp_qm \"${PROJECT_BINARY_DIR}/*.qm\" \"${PROJECT_BINARY_DIR}/translations/*.qm\")
  if(_vm8kp_qm)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VM8KP_TRANSLATIONS_DESTINATION}\"
         TYPE FILE FILES \${_vm8kp_qm})
  endif()")

if(UNIX AND NOT APPLE)
  install(FILES data/vm8kp.desktop DESTINATION share/applications)
  install(FILES data/icons/vm8kp.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES data/icons/vm8kp-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME vm8kp.png)
  endforeach()
  install(FILES README.md DESTINATION share/doc/vm8kp)
endif()

# The Debian package. dpkg-shlibdeps finds the libraries the programs link;
# the Qt plugins they load at run time are named here: the SQLite driver
# holds the bench's records, the PostgreSQL driver forwards them to a
# factory database where one is set up, the Noto CJK fonts draw the Chinese
# window, and the xcb platform plugin shows it (with Qt's own GUI library on
# Debian 12; looked up, since other releases may move it).
set(VM8KP_PACKAGE_VERSION 1.0.0 CACHE STRING "Version of the Debian package; raise it for every release")
set(VM8KP_PACKAGE_CONTACT "VM-8KP calibration software <vm8kp@localhost>" CACHE STRING
    "Maintainer field of the Debian package")

find_program(VM8KP_DPKG_QUERY dpkg-query)
# The Debian package that ships a Qt plugin on this machine, or the fallback.
function(vm8kp_plugin_package out plugin fallback)
  set(${out} ${fallback} PARENT_SCOPE)
  set(file ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin})
  if(VM8KP_DPKG_QUERY AND EXISTS ${file})
    execute_process(COMMAND ${VM8KP_DPKG_QUERY} -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND owner MATCHES "^([^:, ]+)")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endif()
endfunction()
vm8kp_plugin_package(VM8KP_SQLITE_PACKAGE sqldrivers/libqsqlite.so libqt6sql6-sqlite)
vm8kp_plugin_package(VM8KP_PSQL_PACKAGE sqldrivers/libqsqlpsql.so libqt6sql6-psql)
vm8kp_plugin_package(VM8KP_XCB_PACKAGE platforms/libqxcb.so libqt6gui6)
set(VM8KP_DEPENDS "${VM8KP_SQLITE_PACKAGE}, fonts-noto-cjk")
if(NOT VM8KP_XCB_PACKAGE STREQUAL "libqt6gui6")
  # The GUI library itself comes through dpkg-shlibdeps.
  string(APPEND VM8KP_DEPENDS ", ${VM8KP_XCB_PACKAGE}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vm8kp)
set(CPACK_PACKAGE_VERSION ${VM8KP_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${VM8KP_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VM-8KP transmitter board calibration program")
set(CPACK_PACKAGE_DESCRIPTION "Calibrates and configures the VM-8KP transmitter board through the KR21
calibration tool on a serial port: the window (vm8kp), the command-line
client (vm8kp-cli) and the simulated tool on a pseudo-terminal (kr21-sim).")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${VM8KP_DEPENDS})
# Qt's own buttons and dialogs (OK, Cancel, the file dialog) in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${VM8KP_PSQL_PACKAGE}, qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Builds the package, unpacks it into a folder and runs the unpacked
# programs. Only in the plain tree: a sanitized build is no package, and the
# two trees would otherwise package at the same time. Labelled "package"
# (`ctest -LE package` leaves it out); without dpkg's tools it is skipped.
if(UNIX AND NOT APPLE AND NOT VM8KP_SANITIZE)
  add_test(NAME package_deb
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${PROJECT_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 600 LABELS package SKIP_RETURN_CODE 77)
endif()
