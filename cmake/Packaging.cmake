# Installation rules and the Debian package: the server, the two tools, a desktop entry, an
# icon, the systemd unit, the udev rule for USB scales and the documentation.
include(GNUInstallDirs)

set(KV_PACKAGE_NAME varnock-serial-server)
# The unit's Documentation= names this directory.
set(KV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${KV_PACKAGE_NAME})

foreach(program VarnockSerialServer kv-scale-simulator weigh-query)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(FILES packaging/varnock-serial-server.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/varnock-serial-server.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/varnock-serial-server.service DESTINATION lib/systemd/system)
# USB scales: the udev rule that lets the service's group read them, and its helper.
install(FILES packaging/udev/60-varnock-hid-scale.rules DESTINATION lib/udev/rules.d)
install(PROGRAMS packaging/udev/hid-scale DESTINATION lib/${KV_PACKAGE_NAME})
install(DIRECTORY docs/ DESTINATION ${KV_DOC_DIR})

# Debian wants the copyright file and the changelog in the documentation directory, the
# changelog compressed as small as gzip makes it and without a time stamp.
configure_file(packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog)
install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${KV_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Varnock")
set(CPACK_PACKAGE_CONTACT "Varnock developers <dev@varnock.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Weighing server for serial and Ethernet scales")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads one or two scales over serial ports or TCP, keeps each scale's stable
weight and answers weight queries of the legacy four-letter protocol on TCP.
It also offers an HTTP API with a WebSocket stream and a live weight page,
Prometheus metrics, and publishing to an MQTT broker.
.
The package holds the program with its operator window, a systemd unit that
runs it as a confined service, a scale simulator and a query tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The SQLite driver of Qt SQL is a plugin loaded at run time, which the library scan misses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
# The service's user is made at installation and removed at purge; an upgrade restarts a
# running service.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
