# The release zip's name, without ".zip"; it is also the folder that the zip unpacks into. Shared
# by the package and by the tests that unpack it.
set(SZL_WINDOWS_PACKAGE_NAME "szl-sensor-${PROJECT_VERSION}-win64")
