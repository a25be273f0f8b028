# Makes the static site SITE from the page's files PAGE, the shim's modules
# SHIM, the program's MODULE and PORTABLE_MODULE, quintaro-find's FIND_MODULE
# and the lists X1 ... X20 in
# LISTS (none when empty). The site is brought up to date in place, never
# removed first: a file that has not changed is left as it is, one that has
# is replaced, and one that is no longer part of it is removed, so that a
# page served from it meanwhile sees one whole file or the other. The
# service worker caches the site under a name made from the hash of every
# file, so a changed build replaces the cache as a whole.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${SITE}/vendor/browser_wasi_shim ${SITE}/lists)
file(GLOB page RELATIVE ${PAGE} ${PAGE}/*)
list(FILTER page EXCLUDE REGEX "^sw\\.js$")
set(made "")  # what the site holds, relative to SITE
foreach(f ${page})
  configure_file(${PAGE}/${f} ${SITE}/${f} COPYONLY)
  list(APPEND made ${f})
endforeach()
foreach(module ${MODULE} ${PORTABLE_MODULE} ${FIND_MODULE})
  get_filename_component(name ${module} NAME)
  configure_file(${module} ${SITE}/${name} COPYONLY)
  list(APPEND made ${name})
endforeach()
file(GLOB shim ${SHIM}/dist/*.js)
foreach(f ${shim} ${SHIM}/LICENSE-MIT ${SHIM}/LICENSE-APACHE)
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${SITE}/vendor/browser_wasi_shim/${name} COPYONLY)
  list(APPEND made vendor/browser_wasi_shim/${name})
endforeach()

set(lists "")
if(LISTS)
  foreach(n RANGE 1 20)
    if(EXISTS ${LISTS}/X${n})
      configure_file(${LISTS}/X${n} ${SITE}/lists/X${n} COPYONLY)
      list(APPEND made lists/X${n})
      list(APPEND lists "\"X${n}\"")
    endif()
  endforeach()
endif()
list(JOIN lists ", " lists)
file(CONFIGURE OUTPUT ${SITE}/lists/index.json CONTENT "[${lists}]\n" @ONLY)
list(APPEND made lists/index.json sw.js)

# What a former build left that this one does not make.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
foreach(f ${files})
  if(NOT f IN_LIST made)
    file(REMOVE ${SITE}/${f})
  endif()
endforeach()

# What the service worker puts in its cache at install: everything but the
# lists, which it keeps as they are fetched.
list(REMOVE_ITEM made sw.js)
list(SORT made)
set(hashes "")
set(shell "")
foreach(f ${made})
  file(SHA256 ${SITE}/${f} h)
  string(APPEND hashes "${f} ${h}\n")
  if(NOT f MATCHES "^lists/X")
    string(APPEND shell "  './${f}',\n")
  endif()
endforeach()
string(SHA256 VERSION "${hashes}")
string(SUBSTRING ${VERSION} 0 16 VERSION)
set(SHELL_FILES "  './',\n${shell}")
configure_file(${PAGE}/sw.js ${SITE}/sw.js @ONLY)
