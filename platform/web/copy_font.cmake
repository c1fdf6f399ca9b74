# Copies the console font into the web folder with its licence notice: the
# notice's own head, then Debian's copyright file for the package and the
# GPL-2.0 text it refers to.
if(NOT EXISTS ${FONT})
  message(FATAL_ERROR "${FONT} is missing: install Debian's console-data package")
endif()
file(COPY_FILE ${FONT} ${OUT}/default8x16.psf.gz)
file(READ ${HEADER} notice)
foreach(part /usr/share/doc/console-data/copyright /usr/share/common-licenses/GPL-2)
  if(NOT EXISTS ${part})
    message(FATAL_ERROR "${part} is missing: the font's licence cannot be given with it")
  endif()
  file(READ ${part} text)
  string(APPEND notice "\n==> ${part} <==\n\n${text}")
endforeach()
file(WRITE ${OUT}/FONT-LICENSE.txt "${notice}")
