# The Debian package: `cpack -G DEB` in the build folder makes zolvira_<version>-1_<arch>.deb from
# the install rules of cmake/Install.cmake. dpkg-shlibdeps (dpkg-dev) finds the shared libraries;
# what the program needs without linking to it is declared here.
include_guard(GLOBAL)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zolvira")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Zolvira")
set(CPACK_PACKAGE_CONTACT "Zolvira <dev@zolvira.it>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Italian cadastre at hand: searches and visure of the Agenzia delle Entrate")
# One text, in lines that fit a terminal (set() with several values would join them with ";").
set(CPACK_PACKAGE_DESCRIPTION "\
Zolvira signs in to the reserved area of the Agenzia delle Entrate with the\n\
user's own Fisconline credentials, kept in the system keyring, and searches\n\
the cadastre by subject and by property. It requests and downloads visure as\n\
PDF files, reads their owners and keeps them in an archive; it shows the\n\
cadastral parcels on a map and exports results as XLSX or CSV.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zolvira <dev@zolvira.it>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GnuTLS (through glib-networking) trusts the agency's and the map services' certificates only
# through the system's certificate store, which no library depends on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# The credentials live with a Secret Service provider; without one the program still starts, only
# it keeps no credentials.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
# Visure open in the system's PDF application.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pdf-viewer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
