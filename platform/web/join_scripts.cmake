# Joins the page's scripts, in the order given, into the one file the pages
# load, each part headed by its file's name.
#   cmake "-DPARTS=a.js|b.js" -DOUT=page-scripts.js -P join_scripts.cmake
# Every part is strict: the first part's 'use strict' holds for the whole.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" parts "${PARTS}")
set(joined "")
foreach(part IN LISTS parts)
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  string(APPEND joined "// ---- ${name}\n${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND joined "\n")
  endif()
endforeach()
file(WRITE ${OUT}.tmp "${joined}")
file(RENAME ${OUT}.tmp ${OUT})
