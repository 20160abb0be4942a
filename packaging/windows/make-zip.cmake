# Builds the download for Windows users:
#   cmake -DOUT=<zip> -DBIN=<build folder> -DSOURCE=<source folder> [-DSTRIP=<strip>] -P make-zip.cmake
# The archive holds the two programs, the example site profile and README.txt; the texts as UTF-8
# with a byte-order mark and CR LF line ends, which Notepad shows right and the program reads in any
# code page.
set(stage ${BIN}/zip-stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
string(ASCII 239 187 191 bom)
foreach(pair "examples/function.ini:function.ini" "packaging/windows/README.txt:README.txt")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${SOURCE}/${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${stage}/${to} "${bom}${text}")
endforeach()
file(COPY ${BIN}/src/winui/ticketwatch.exe ${BIN}/src/ticketwatch-cli.exe DESTINATION ${stage})
# The programs without their debugging information.
if(STRIP)
    execute_process(COMMAND ${STRIP} --strip-debug ${stage}/ticketwatch.exe ${stage}/ticketwatch-cli.exe)
endif()
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip
                        ticketwatch.exe ticketwatch-cli.exe function.ini README.txt
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${OUT}")
endif()
