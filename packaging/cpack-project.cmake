# Read by cpack once per generator, after CPackConfig.cmake or CPackSourceConfig.cmake.

if(CPACK_GENERATOR STREQUAL "DEB")
  # The install runs with its real prefix under a staging DESTDIR, so that the desktop entry
  # names /usr/games/varnok and not the staging folder. Only here: the release tarball would
  # otherwise put the whole tree under usr/.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  if(DEFINED CPACK_VARNOK_WAYLAND_SHM_QT)
    set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_VARNOK_SOURCE_DIR}/packaging/cpack-pre-build.cmake")
  endif()
endif()

# Every file and archive member gets the time of the last commit, so that two builds of one
# commit give the same bytes; without the tree's history (a release tarball) the time of the
# latest changelog entry, as dpkg-buildpackage takes it. A SOURCE_DATE_EPOCH already set wins.
# Only the tree's own history counts: a release tarball unpacked inside some other repository
# must not take that repository's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_VARNOK_SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE varnok_git_top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE varnok_git_status ERROR_QUIET)
  file(REAL_PATH "${CPACK_VARNOK_SOURCE_DIR}" varnok_source_top)
  if(varnok_git_status EQUAL 0 AND EXISTS "${varnok_git_top}")
    file(REAL_PATH "${varnok_git_top}" varnok_git_top)
  endif()
  if(varnok_git_status EQUAL 0 AND varnok_git_top STREQUAL varnok_source_top)
    execute_process(COMMAND git -C "${CPACK_VARNOK_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE varnok_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE varnok_git_status ERROR_QUIET)
    if(varnok_git_status EQUAL 0 AND varnok_epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${varnok_epoch}")
    endif()
  endif()
endif()
# The release tarball keeps its files' own times: a changelog entry written ahead of the clock
# would give files from the future, which make every build in the unpacked tree rerun CMake.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_VARNOK_SOURCE_DIR}/packaging/changelog"
                          -S Timestamp
                  OUTPUT_VARIABLE varnok_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE varnok_status ERROR_QUIET)
  if(NOT varnok_status EQUAL 0 OR NOT varnok_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the archive: no git history, and dpkg-parsechangelog (dpkg-dev) "
                        "could not read packaging/changelog")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${varnok_epoch}")
endif()
