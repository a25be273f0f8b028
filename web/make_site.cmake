# Makes the static site SITE afresh from the page's files PAGE, the shim's
# modules SHIM, the program's MODULE and PORTABLE_MODULE and the lists X1 ... X20 in LISTS (none when
# empty). The service worker caches the site under a name made from the
# hash of every file, so a changed build replaces the cache as a whole.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/vendor/browser_wasi_shim ${SITE}/lists)
file(GLOB page ${PAGE}/*)
list(FILTER page EXCLUDE REGEX "/sw\\.js$")
file(COPY ${page} ${MODULE} ${PORTABLE_MODULE} ${FIND_MODULE} DESTINATION ${SITE})
file(GLOB shim ${SHIM}/dist/*.js)
file(COPY ${shim} ${SHIM}/LICENSE-MIT ${SHIM}/LICENSE-APACHE
  DESTINATION ${SITE}/vendor/browser_wasi_shim)

set(lists "")
if(LISTS)
  foreach(n RANGE 1 20)
    if(EXISTS ${LISTS}/X${n})
      file(COPY ${LISTS}/X${n} DESTINATION ${SITE}/lists)
      list(APPEND lists "\"X${n}\"")
    endif()
  endforeach()
endif()
list(JOIN lists ", " lists)
file(WRITE ${SITE}/lists/index.json "[${lists}]\n")

# What the service worker puts in its cache at install: everything but the
# lists, which it keeps as they are fetched.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(SORT files)
set(hashes "")
set(shell "")
foreach(f ${files})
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
