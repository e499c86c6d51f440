# Builds the pseudo-locale catalogue from the message template: every text wrapped in "[[" and
# "]]" (each line of it), so that a window test can tell a text that went through the catalogue
# from one that did not. Run by CTest before the pseudo-locale window test.
#   cmake -DPOT=<template> -DOUT=<folder> -DLANG_CODE=eo -DMSGEN=... -DMSGFILTER=... -DMSGFMT=...
#         -P pseudo_catalogue.cmake
set(dir ${OUT}/${LANG_CODE}/LC_MESSAGES)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${MSGEN} --no-wrap -o ${OUT}/english.po ${POT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgen failed: ${rc}")
endif()
execute_process(COMMAND ${MSGFILTER} --keep-header --no-wrap -i ${OUT}/english.po
                        -o ${OUT}/pseudo.po sed -e "s/\\r$//" -e "s/^/[[/" -e "s/$/]]/"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgfilter failed: ${rc}")
endif()
# The template has no header of its own: give the catalogue its character set.
file(READ ${OUT}/pseudo.po text)
file(WRITE ${OUT}/pseudo.po
     "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n${text}")
execute_process(COMMAND ${MSGFMT} -o ${dir}/netgarner.mo ${OUT}/pseudo.po RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgfmt failed: ${rc}")
endif()
