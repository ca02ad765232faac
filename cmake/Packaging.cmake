# CPack: the Debian package "veltoweb" (cpack in the build folder, or ./dev package).
# Runtime dependencies (Qt 6, libcurl, ...) are worked out from the installed
# binaries by dpkg-shlibdeps, so `apt-get install ./veltoweb_*.deb` pulls them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltoweb)
set(CPACK_PACKAGE_VENDOR "VeltoWeb")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Product-update downloader control for Qt applications")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_NAME veltoweb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)           # veltoweb_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VeltoWeb developers <veltoweb@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VeltoWeb downloads the files of a product's updates over HTTP into a local
download folder, verifies them by size and checksum, keeps a journal so a
later session can complete a partly received update, and writes a report and
the hand-off files for the product's installer.

The package holds the control library libveltoweb.so (class VeltoWebCtrl, for
Qt 6 applications, with its header, CMake package and pkg-config file), the
download engine libveltowebeng.so and the veltoweb program, which drives the
control from a shell or a desktop (try: veltoweb demo).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
# A shlibs file, so packages built against libveltoweb.so.1 depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Building against the installed control needs the Qt development files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev")

include(CPack)
