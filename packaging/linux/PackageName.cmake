# The release tarball's name, without ".tar.gz"; it is also the folder that the tarball unpacks
# into. Then the .deb's and the .rpm's file names, as Debian and rpm name a package's file, and
# the folder they install into. Shared by the packages and by the tests that unpack them.
set(SZL_LINUX_PACKAGE_NAME "szl-sensor-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(SZL_LINUX_PACKAGE_RELEASE 1)
set(SZL_LINUX_DEB_NAME "szl-sensor_${PROJECT_VERSION}-${SZL_LINUX_PACKAGE_RELEASE}_amd64.deb")
set(SZL_LINUX_RPM_NAME "szl-sensor-${PROJECT_VERSION}-${SZL_LINUX_PACKAGE_RELEASE}.x86_64.rpm")
set(SZL_LINUX_INSTALL_DIR /opt/szl-sensor)
