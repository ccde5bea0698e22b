# The Debian package, made by `cpack -G DEB` in a build folder from what
# `cmake --install` puts under /usr. The programs carry everything but the C
# library, so dpkg-shlibdeps finds libc6 alone; the super-server wrapper
# needs only what every Debian system has (sh, coreutils, logger).
set(CPACK_PACKAGE_NAME scrawler)
set(CPACK_PACKAGE_VENDOR "sCRAWLeR")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "oneliner wall door for bulletin boards, with its door kit")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A oneliner wall for the callers of a bulletin board, run as a native door\n"
       "under a board of today (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT) or by\n"
       "inetd or systemd for telnet callers, on an emulated PC of its own.")
set(SCRAWLER_MAINTAINER "sCRAWLeR sysops <root@localhost>"
    CACHE STRING "The Debian package's maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SCRAWLER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "systemd | openbsd-inetd, man-db")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs go in without their debugging symbols, which stay in the build.
set(CPACK_STRIP_FILES ON)
include(CPack)
