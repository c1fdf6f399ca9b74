# Writes the web folder's service worker from its template: the folder's
# files and the build's name, the first 16 hex digits of a hash of every
# file's name and contents.
#   cmake -DDIR=web -DTEMPLATE=service-worker.js.in -P offline.cmake
# The file is rewritten only when it changes.
cmake_minimum_required(VERSION 3.25)
set(worker service-worker.js)
file(GLOB names RELATIVE ${DIR} ${DIR}/*)
list(SORT names)
set(contents "")
set(quoted "")
foreach(name IN LISTS names)
  if(name STREQUAL worker OR IS_DIRECTORY ${DIR}/${name})
    continue()
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "${DIR}/${name}: a file name the worker cannot list")
  endif()
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND contents "${name} ${hash}\n")
  list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 BUILD "${contents}")
string(SUBSTRING ${BUILD} 0 16 BUILD)
list(JOIN quoted ", " FILES)
configure_file(${TEMPLATE} ${DIR}/${worker} @ONLY)
