# The release tarball's name, without ".tar.gz"; it is also the folder that the tarball unpacks
# into. Shared by the package and by the tests that unpack it.
set(SZL_LINUX_PACKAGE_NAME "szl-sensor-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
