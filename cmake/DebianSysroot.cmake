# A sysroot of Debian 11 (bullseye) for the Linux release build: its C library (glibc 2.31),
# kernel headers and GCC 10's C++ runtime, the oldest that the release build is made against, so
# that the release runs on every distribution whose C library is at least as new as the symbol
# versions it then needs (see linux-bullseye-x86_64.cmake).
#
# szl_debian_sysroot(<sysroot> <deb folder>) makes <sysroot> from the pinned packages below:
#   - each .deb is taken from <deb folder> when it is there, else fetched with `apt-get download`
#     through an apt configuration of its own (its own sources list, lists, cache and state
#     beside <sysroot>, the archive checked with Debian's archive keyring), which needs no root
#     and reads and changes nothing of the machine's own apt or dpkg, and then kept in
#     <deb folder>, which several build trees may share;
#   - every .deb is checked against its SHA-256 below before it is kept and before anything is
#     unpacked, and one that fails stops the configure step;
#   - they are unpacked with `dpkg-deb -x`, and every absolute symbolic link is made relative, so
#     that the sysroot's links (lib64/ld-linux-x86-64.so.2, libpthread.so, ...) resolve inside it.
# A sysroot made from the same pins is kept and used again, so a second configure fetches nothing.
#
# bullseye has reached its end of life, so these are its final versions. The files are the same
# on every mirror of the archive, so SZL_SYSROOT_MIRROR may name another one (such as the archive
# of old releases, once bullseye has moved there); the digests hold them to the same bytes.

set(SZL_SYSROOT_MIRROR "http://deb.debian.org/debian" CACHE STRING
    "Debian archive that serves bullseye's packages for the release build's sysroot")
set(SZL_SYSROOT_KEYRING "/usr/share/keyrings/debian-archive-keyring.gpg" CACHE FILEPATH
    "Keyring that bullseye's Release file is checked with (apt package debian-archive-keyring)")

# Package, version, SHA-256 of its .deb. The C library, its headers and the kernel's, GCC 10's
# start files, libgcc.a and libgcc_eh.a, libstdc++.a and its headers, and the two shared runtime
# libraries that a compiler's own checks link against (CMake's, with the default link).
set(SZL_SYSROOT_PACKAGES
  "libc6             2.31-13+deb11u11  05f7264da867b37f4c5ce49266b558ea1e81e05a9464f623152fca70f3550282"
  "libc6-dev         2.31-13+deb11u11  e7f7b45d9c5cfcf37609f0b6efd3c645272c812144703af89dfd32218fcb0fd3"
  "linux-libc-dev    5.10.223-1        e3be603bd12377bb90fcfb0f2048ca3a81c886e49d6f09945b82159d1c54f7b2"
  "libgcc-10-dev     10.2.1-6          3b711374092b84e732c4e73cf33e02cff02e34a5f105eb6467de8d9038e4cd9d"
  "libstdc++-10-dev  10.2.1-6          20b1f56863dcc5f187d6cb53b2aa6149bd013be4ec67e10c2c31a22fda619a01"
  "libgcc-s1         10.2.1-6          e478f2709d8474165bb664de42e16950c391f30eaa55bc9b3573281d83a29daf"
  "libstdc++6        10.2.1-6          5c155c58935870bf3b4bfe769116841c0d286a74f59eccfd5645693ac23f06b1")

# The .deb file name that apt-get download gives a package: an epoch's ":" written "%3a".
function(_szl_deb_file_name out package version)
  string(REPLACE ":" "%3a" _version "${version}")
  set(${out} "${package}_${_version}_amd64.deb" PARENT_SCOPE)
endfunction()

function(_szl_verify_deb file expected)
  file(SHA256 "${file}" _actual)
  if(NOT _actual STREQUAL expected)
    message(FATAL_ERROR
      "Sysroot package failed its integrity check and is not used.\n"
      "  file:     ${file}\n"
      "  expected: ${expected}\n"
      "  sha256:   ${_actual}\n"
      "Remove the file to fetch it again.")
  endif()
endfunction()

# Fetches `wanted` (package=version ...) into `download_dir` with an apt of its own below
# `apt_dir`; `deb_dir` is named in the messages.
function(_szl_fetch_debs download_dir apt_dir wanted deb_dir)
  list(JOIN wanted " " _listed)
  find_program(SZL_APT_GET apt-get)
  if(NOT SZL_APT_GET)
    message(FATAL_ERROR "apt-get is needed to fetch the sysroot's packages (${_listed}); or put "
                        "those .deb files into ${deb_dir}")
  endif()
  if(NOT EXISTS "${SZL_SYSROOT_KEYRING}")
    message(FATAL_ERROR "SZL_SYSROOT_KEYRING: ${SZL_SYSROOT_KEYRING} does not exist; install "
                        "the apt package debian-archive-keyring")
  endif()
  file(REMOVE_RECURSE "${apt_dir}")
  file(MAKE_DIRECTORY "${apt_dir}/parts" "${apt_dir}/lists/partial" "${apt_dir}/cache"
                      "${apt_dir}/state")
  file(TOUCH "${apt_dir}/state/status")
  file(WRITE "${apt_dir}/sources.list"
       "deb [arch=amd64 signed-by=${SZL_SYSROOT_KEYRING}] ${SZL_SYSROOT_MIRROR} bullseye main\n")
  # Read instead of the machine's configuration (APT_CONFIG comes first, so the folders it names
  # replace the machine's own before those are read); an empty folder stands for every list of
  # parts. As root, apt would otherwise hand the download to its sandbox user, who may not write
  # the build tree.
  file(WRITE "${apt_dir}/apt.conf" "\
Dir::Etc::main \"/dev/null\";
Dir::Etc::parts \"${apt_dir}/parts\";
Dir::Etc::preferences \"/dev/null\";
Dir::Etc::preferencesparts \"${apt_dir}/parts\";
Dir::Etc::sourcelist \"${apt_dir}/sources.list\";
Dir::Etc::sourceparts \"${apt_dir}/parts\";
Dir::Etc::trusted \"/dev/null\";
Dir::Etc::trustedparts \"${apt_dir}/parts\";
Dir::State \"${apt_dir}/state\";
Dir::State::lists \"${apt_dir}/lists\";
Dir::State::status \"${apt_dir}/state/status\";
Dir::Cache \"${apt_dir}/cache\";
APT::Architecture \"amd64\";
APT::Architectures { \"amd64\"; };
Acquire::Languages \"none\";
APT::Sandbox::User \"root\";
")
  set(_apt ${CMAKE_COMMAND} -E env "APT_CONFIG=${apt_dir}/apt.conf" ${SZL_APT_GET} -q)
  message(STATUS "Sysroot: fetching ${_listed} from ${SZL_SYSROOT_MIRROR}")
  execute_process(COMMAND ${_apt} update RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _out)
  # apt-get update reports an archive it could not reach as a warning only.
  if(NOT _rc EQUAL 0 OR _out MATCHES "(^|\n)(W|E): ")
    message(FATAL_ERROR "apt-get update for bullseye from ${SZL_SYSROOT_MIRROR} failed:\n${_out}")
  endif()
  file(MAKE_DIRECTORY "${download_dir}")
  execute_process(COMMAND ${_apt} download ${wanted} WORKING_DIRECTORY "${download_dir}"
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "apt-get download ${_listed} failed:\n${_out}")
  endif()
endfunction()

# Makes every absolute symbolic link below `root` relative to its own folder, pointing to the
# same path inside `root`, and checks that no link leads out of it.
function(_szl_keep_links_inside root)
  file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${root}/*")
  foreach(_link IN LISTS _entries)
    if(NOT IS_SYMLINK "${_link}")
      continue()
    endif()
    file(READ_SYMLINK "${_link}" _target)
    get_filename_component(_folder "${_link}" DIRECTORY)
    if(IS_ABSOLUTE "${_target}")
      file(RELATIVE_PATH _relative "${_folder}" "${root}${_target}")
      file(REMOVE "${_link}")
      file(CREATE_LINK "${_relative}" "${_link}" SYMBOLIC)
      set(_target "${_relative}")
    endif()
    cmake_path(APPEND _folder "${_target}" OUTPUT_VARIABLE _resolved)
    cmake_path(NORMAL_PATH _resolved)
    cmake_path(IS_PREFIX root "${_resolved}" NORMALIZE _inside)
    if(NOT _inside)
      message(FATAL_ERROR "Sysroot: ${_link} leads out of the sysroot, to ${_target}")
    endif()
  endforeach()
endfunction()

function(szl_debian_sysroot sysroot deb_dir)
  string(SHA256 _stamp "${SZL_SYSROOT_PACKAGES}")
  if(EXISTS "${sysroot}/.made-${_stamp}")
    return()
  endif()

  find_program(SZL_DPKG_DEB dpkg-deb)
  if(NOT SZL_DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb (apt package dpkg) is needed to unpack the sysroot's packages")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${deb_dir}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Sysroot: cannot make ${deb_dir} for the sysroot's packages; set "
                        "SZL_SYSROOT_DEB_DIR to a folder that may be written")
  endif()
  set(_debs "")
  set(_missing "")
  set(_missing_names "")
  foreach(_pin IN LISTS SZL_SYSROOT_PACKAGES)
    if(NOT _pin MATCHES "^([^ ]+) +([^ ]+) +([0-9a-f]+)$")
      message(FATAL_ERROR "Sysroot: a pin is no \"package version sha256\": ${_pin}")
    endif()
    set(_package "${CMAKE_MATCH_1}")
    set(_version "${CMAKE_MATCH_2}")
    set(_sha256 "${CMAKE_MATCH_3}")
    _szl_deb_file_name(_name "${_package}" "${_version}")
    list(APPEND _debs "${deb_dir}/${_name}=${_sha256}")
    # A file already there is checked before anything is fetched.
    if(EXISTS "${deb_dir}/${_name}")
      _szl_verify_deb("${deb_dir}/${_name}" "${_sha256}")
    else()
      list(APPEND _missing "${_package}=${_version}")
      list(APPEND _missing_names "${_name}=${_sha256}")
    endif()
  endforeach()
  if(_missing)
    # Fetched beside the sysroot, checked, then each put into the shared folder under a name of
    # its own and renamed there, so that a build tree beside this one never reads half a file.
    set(_fetch "${sysroot}-fetch")
    file(REMOVE_RECURSE "${_fetch}")
    _szl_fetch_debs("${_fetch}/debs" "${_fetch}/apt" "${_missing}" "${deb_dir}")
    foreach(_entry IN LISTS _missing_names)
      string(REGEX MATCH "^(.*)=([0-9a-f]+)$" _ "${_entry}")
      set(_name "${CMAKE_MATCH_1}")
      if(NOT EXISTS "${_fetch}/debs/${_name}")
        message(FATAL_ERROR "Sysroot: apt-get download did not give ${_name}")
      endif()
      _szl_verify_deb("${_fetch}/debs/${_name}" "${CMAKE_MATCH_2}")
      string(RANDOM LENGTH 12 _suffix)
      file(COPY_FILE "${_fetch}/debs/${_name}" "${deb_dir}/.${_name}.${_suffix}")
      file(RENAME "${deb_dir}/.${_name}.${_suffix}" "${deb_dir}/${_name}")
    endforeach()
    file(REMOVE_RECURSE "${_fetch}")
  endif()

  file(REMOVE_RECURSE "${sysroot}")
  file(MAKE_DIRECTORY "${sysroot}")
  foreach(_entry IN LISTS _debs)
    string(REGEX MATCH "^(.*)=([0-9a-f]+)$" _ "${_entry}")
    set(_deb "${CMAKE_MATCH_1}")
    _szl_verify_deb("${_deb}" "${CMAKE_MATCH_2}")
    execute_process(COMMAND ${SZL_DPKG_DEB} -x "${_deb}" "${sysroot}" RESULT_VARIABLE _rc
                    ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dpkg-deb -x ${_deb} failed:\n${_err}")
    endif()
  endforeach()
  _szl_keep_links_inside("${sysroot}")
  file(TOUCH "${sysroot}/.made-${_stamp}")
  message(STATUS "Sysroot: Debian 11 in ${sysroot}")
endfunction()
