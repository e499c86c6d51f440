#The user guide the desktop program shows : the README's sections for its users ("The desktop
#program " and " Where settings live "), as they stand, in English; the Danish guide beside it.
#cmake - DREADME = < README.md> - DDANISH = < guide.da.md> - DOUT = < folder> - P user_guide.cmake
file(STRINGS ${README} lines ENCODING UTF - 8) set(guide "") set(keep FALSE)
    foreach (line IN LISTS lines) if (line MATCHES "^## ") if (
        line STREQUAL "## The desktop program" OR line STREQUAL "## Where settings live")
        set(keep TRUE) else() set(keep FALSE) endif() endif() if (keep)
            string(APPEND guide "${line}\n") endif() endforeach() if (guide STREQUAL "")
                message(FATAL_ERROR "${README} has none of the user sections") endif()
                    file(MAKE_DIRECTORY ${OUT}) file(WRITE ${OUT} / guide.en.md "${guide}")
                        configure_file(${DANISH} ${OUT} / guide.da.md COPYONLY)
