# Compiles the help pages into one help file:
#   cmake -DPAGES=<folder of *.html> -DOUT=<work folder> -DNAME=<file name without extension>
#         -DCHMCMD=<compiler> -DDEST=<compiled file> -P help-project.cmake
# Every page "<n>.html" is the topic of help context n; the contents follow the
# links of index.html, so that adding a page means adding it there.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB pages RELATIVE ${PAGES} ${PAGES}/*.html)
list(SORT pages)
file(COPY ${PAGES}/ DESTINATION ${OUT} FILES_MATCHING PATTERN "*.html")

file(READ ${PAGES}/index.html index)
string(REGEX MATCH "<title>([^<]*)</title>" _ "${index}")
set(title "${CMAKE_MATCH_1}")

set(hhc "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><BODY>\n<UL>\n")
macro(toc_entry name page)
  string(APPEND hhc "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"${name}\">"
                    "<param name=\"Local\" value=\"${page}\"></OBJECT>\n")
endmacro()
toc_entry("Contents" "index.html")
string(REGEX MATCHALL "<a href=\"[^\"]+\">[^<]+</a>" links "${index}")
foreach(link ${links})
  string(REGEX MATCH "<a href=\"([^\"]+)\">([^<]+)</a>" _ "${link}")
  toc_entry("${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
endforeach()
string(APPEND hhc "</UL>\n</BODY></HTML>\n")
file(WRITE ${OUT}/${NAME}.hhc "${hhc}")

set(files "")
set(aliases "")
set(map "")
foreach(page ${pages})
  string(APPEND files "${page}\n")
  if(page MATCHES "^([0-9]+)\\.html$")
    string(APPEND aliases "IDH_${CMAKE_MATCH_1}=${page}\n")
    string(APPEND map "#define IDH_${CMAKE_MATCH_1} ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE ${OUT}/${NAME}.hhp
     "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=${NAME}.chm\nContents file=${NAME}.hhc\n"
     "Default topic=index.html\nDisplay compile progress=No\nLanguage=0x409 English (United States)\n"
     "Title=${title}\n\n[FILES]\n${files}\n[ALIAS]\n${aliases}\n[MAP]\n${map}")

# The compiler's banner and progress would be the only lines of an otherwise quiet build.
execute_process(COMMAND ${CHMCMD} --no-html-scan --verbosity 0 ${NAME}.hhp WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR NOT EXISTS ${OUT}/${NAME}.chm)
  message(FATAL_ERROR "${CHMCMD} failed on ${OUT}/${NAME}.hhp:\n${out}")
endif()
file(COPY_FILE ${OUT}/${NAME}.chm ${DEST})
