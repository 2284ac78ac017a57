# `make package`: a Debian package of the installed program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessarin developers <tessarin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for one HTML page written by hand")
set(CPACK_PACKAGE_DESCRIPTION
    "Type the body of an HTML page, enter a title and a background colour, and save:\n the page file is the body wrapped in a fixed four-line HTML skeleton.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries' packages, as dpkg-shlibdeps finds them, and Qt's platform plugins,
# which the program loads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
