# Operating-system pieces live in files named after their platform, beside the portable code:
#   *Posix.cpp, *OpenSsl.cpp      Linux and the other POSIX systems
#   *Windows.cpp, *Schannel.cpp   Windows
# tw_platform_sources(<list>) drops the other platform's files from a list of sources.
function(tw_platform_sources var)
    set(sources ${${var}})
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "(Posix|OpenSsl)(Test)?\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "(Windows|Schannel)(Test)?\\.cpp$")
    endif()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
