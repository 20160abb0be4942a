# Operating-system pieces live in files named after their platform, beside the portable code:
#   *Posix.cpp, *OpenSsl.cpp      every POSIX system (Linux included)
#   *Linux.cpp                    Linux only: calls beyond POSIX (SOCK_NONBLOCK, MSG_NOSIGNAL,
#                                 /proc/self/exe, memrchr, flock); another POSIX system needs its own
#   *Windows.cpp, *Schannel.cpp   Windows
# tw_platform_sources(<list>) drops the other platforms' files from a list of sources.
function(tw_platform_sources var)
    set(sources ${${var}})
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "(Posix|Linux|OpenSsl)(Test)?\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "(Windows|Schannel)(Test)?\\.cpp$")
        if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
            list(FILTER sources EXCLUDE REGEX "Linux(Test)?\\.cpp$")
        endif()
    endif()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
