# What a package of quintaro holds beyond the programs, and the Debian
# package itself: `cpack -G DEB` in the build folder gives
# quintaro_<version>-1_<arch>.deb, installing under /usr.

# Packaging and installing take what the build made and build nothing: cpack
# would otherwise build everything again first (its "preinstall"), and so
# the package test would rebuild the products that other tests are using.
# Build first, then `cmake --install` or cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The manual pages, compressed as Debian installs them.
set(man_pages)
foreach(page quintaro.1 quintaro-lists.1 quintaro-find.1)
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/${page} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page})
  list(APPEND man_pages ${gz})
endforeach()
if(NOT QUINTARO_LISTS)
  list(REMOVE_ITEM man_pages ${PROJECT_BINARY_DIR}/man/quintaro-lists.1.gz)
endif()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)

set(changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog})
# The copyright file: the project's terms, then, where the default lists
# are made, their dictionary's, whose notice must go with every copy.
set(copyright ${PROJECT_BINARY_DIR}/copyright)
file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/copyright)
if(QUINTARO_LISTS_NOTICE)
  file(READ ${QUINTARO_LISTS_NOTICE} notice)
  string(APPEND text "\nThe terms of the dictionary, as ${QUINTARO_LISTS_NOTICE} gives them:\n\n${notice}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUINTARO_LISTS_NOTICE})
endif()
file(WRITE ${copyright} "${text}")
install(FILES ${copyright} DESTINATION share/doc/quintaro)
# Debian's own files go into the package only, not into an install from
# source: cpack installs the debian component, `cmake --install` leaves it.
install(FILES ${changelog} DESTINATION share/doc/quintaro COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME quintaro
  COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

# binutils' strip: llvm-strip, which a clang build would find, breaks the
# static quintaro ("Link field value ... is not a symbol table").
find_program(QUINTARO_BINUTILS_STRIP NAMES strip)
if(QUINTARO_BINUTILS_STRIP)
  set(CMAKE_STRIP ${QUINTARO_BINUTILS_STRIP} CACHE FILEPATH "The strip cpack uses" FORCE)
endif()

set(CPACK_PACKAGE_NAME quintaro)
set(CPACK_PACKAGE_VENDOR "the QUINTARO developers")
set(CPACK_PACKAGE_CONTACT "QUINTARO developers <developers@quintaro.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find words by pattern, for crossword solvers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "QUINTARO finds words by pattern: type a template such as ???A??B? (known\n"
  "letters in place, ? for each open position) and it writes every word of\n"
  "that length that fits, from the word lists X1 ... X20 in the current\n"
  "folder. quintaro-find adds sets, runs, anagrams and racks over every list,\n"
  "from any folder. quintaro-lists makes such lists from any dictionary, and\n"
  "default lists come in /usr/share/quintaro/lists.")
include(CPack)
