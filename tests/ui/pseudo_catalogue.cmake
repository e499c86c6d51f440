# Builds the pseudo-locale catalogue from the message template: every text wrapped in "[[é" and
# "]]" (each line of it), so that a window test can tell a text that went through the catalogue
# from one that did not; the "é" shows a text that was passed through a narrow (8-bit) string on
# its way and came out empty. Run by CTest before the pseudo-locale window test.
#   cmake -DPOT=<template> -DOUT=<folder> -DLANG_CODE=eo -DMSGEN=... -DMSGFILTER=... -DMSGFMT=...
#         -P pseudo_catalogue.cmake
set(dir ${OUT}/${LANG_CODE}/LC_MESSAGES)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${MSGEN} --no-wrap -o ${OUT}/english.po ${POT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgen failed: ${rc}")
endif()
# The template has no header of its own: the catalogue's texts are UTF-8.
file(READ ${OUT}/english.po text)
file(WRITE ${OUT}/english.po
     "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n${text}")
execute_process(COMMAND ${MSGFILTER} --keep-header --no-wrap -i ${OUT}/english.po
                        -o ${OUT}/pseudo.po sed -e "s/\\r$//" -e "s/^/[[é/" -e "s/$/]]/"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgfilter failed: ${rc}")
endif()
execute_process(COMMAND ${MSGFMT} -o ${dir}/netgarner.mo ${OUT}/pseudo.po RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgfmt failed: ${rc}")
endif()
