# Where the executables that link libsnap7.so look for it.
#
# Build-tree executables find it through run-path entries relative to their own folder
# ($ORIGIN), never through the build tree's absolute path.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# The run-path of an executable that is installed. CMake would rewrite its build-tree run-path at
# install and prepares that by padding it with an empty entry, which the loader takes for the
# current directory: a library planted in whatever directory the sensor is started from would be
# loaded. These executables are therefore linked with their final run-path from the start: the
# folder of the executable itself (a flat copy, the release tarball), then ../lib (the
# `cmake --install` layout, bin/ and lib/). The build tree keeps libsnap7.so in its lib/ folder,
# so the same run-path finds it from src/ and bench/. With an installed Snap7 (SZL_SNAP7_ROOT)
# its library folder follows.
function(szl_installed_run_path target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                             INSTALL_RPATH "$ORIGIN;$ORIGIN/../lib")
  if(SZL_SNAP7_ROOT)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)
  endif()
endfunction()
