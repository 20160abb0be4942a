# Version information for the Windows programs: tw_windows_version_info(<target> <description>)
# compiles cmake/version-info.rc.in into the program file, with the project's version, the target's
# file name (<target>.exe) and the description that Windows shows for the file. Nothing elsewhere.
if(WIN32)
    enable_language(RC)
endif()

function(tw_windows_version_info target description)
    if(NOT WIN32)
        return()
    endif()
    set(TW_VERSION_NAME ${target})
    set(TW_VERSION_DESCRIPTION ${description})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version-info.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
